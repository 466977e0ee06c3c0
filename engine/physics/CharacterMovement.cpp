/*
 * Drives an upright capsule body by setting its velocity once per physics step. A sphere probe
 * finds the ground and its height relative to the feet; Move then steers the horizontal velocity,
 * cuts it short of other characters, and picks a vertical velocity that holds the feet, starts a
 * jump or leaves the fall to the physics world. The controller base gathers wishes in Update and
 * spends them in FixedUpdate. Awake has to come first, since it finds or adds the body and
 * capsule.
 */
#include "engine/physics/CharacterMovement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/internal/BulletWorld.h"

namespace Korvane::Engine {

namespace {

// Right after takeoff the feet are still within the probe's reach; counting as grounded would
// replace the jump's velocity with the holding one.
constexpr float kJumpGroundIgnore = 0.2f;  // seconds after a jump in which the ground does not hold the feet
constexpr float kHoldStiffness = 0.5f;    // share of the feet–ground gap closed each step
constexpr float kMaxHoldSpeed = 8;        // m/s
constexpr int kNearBodies = 16;           // other characters looked at in one step

Vector3 Horizontal(Vector3 v) { return {v.x, 0, v.z}; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CharacterMovement

void CharacterMovement::Awake() {
    body_ = sceneObject().GetComponent<Rigidbody>();
    if (!body_) body_ = sceneObject().AddComponent<Rigidbody>();
    capsule_ = sceneObject().GetComponent<CapsuleCollider>();
    if (!capsule_) capsule_ = sceneObject().AddComponent<CapsuleCollider>();
    // The sizing, probing and spacing below all take the capsule to be upright.
    body_->SetFreezeRotation(true);
    // A mass of exactly 1 is taken as not chosen; other masses are kept.
    if (body_->mass() == 1) body_->SetMass(80);
    capsule_->SetFriction(0);
    SetHeight(height_);
}

Vector3 CharacterMovement::velocity() const { return body_ ? body_->velocity() : Vector3::zero(); }

bool CharacterMovement::SetHeight(float height) {
    if (!(height > 0) || !std::isfinite(height) || !capsule_) {
        Log::Error(DescribeObject(sceneObject()) + "CharacterMovement.SetHeight refused: the height must be positive.");
        return false;
    }
    height_ = height;
    const float r = capsule_->radius();
    // The capsule's top stays at `height` and the gap comes off its bottom. With radius 0.3 and
    // height 1.8 the step is 0.45, the capsule 1.35 tall and its centre at 1.125, so it spans 0.45
    // to 1.8. At height 0.9 the step shrinks to 0.3, since a capsule cannot be shorter than two
    // radii.
    const float step = std::min(stepHeight, std::max(0.f, height - 2 * r));
    const float capsuleHeight = std::max(height - step, 2 * r);
    capsule_->SetHeightAndCenter(capsuleHeight, {0, height - capsuleHeight * 0.5f, 0});
    return true;
}

bool CharacterMovement::HasHeadroom(float height) const {
    if (!capsule_ || !body_ || height <= height_) return true;
    PhysicsWorldImpl& world = PhysicsWorld::Of(sceneObject().peer()).impl();
    // Slightly thinner than the capsule, so walls it brushes against do not count as a ceiling.
    // The sweep starts at the centre of the capsule's top cap: growing from 1.1 to 1.8 with radius
    // 0.3, it starts 0.8 above the feet and rises 0.7.
    const float r = capsule_->radius() * 0.95f;
    const Vector3 start = transform().position() + Vector3::up() * std::max(r, height_ - capsule_->radius());
    RaycastHit hit;
    return !world.SphereCast(start, r, Vector3::up(), height - height_, hit, groundLayers,
                             QueryTriggerInteraction::Ignore, PhysicsWorldImpl::StateOf(*body_));
}

// Sets grounded_, groundNormal_ and groundOffset_ for this step. The offset is not reset on the
// early returns, so it may be read only while grounded_ is true.
void CharacterMovement::DetectGround(float dt) {
    grounded_ = false;
    groundNormal_ = Vector3::up();
    if (!capsule_ || !body_) return;
    if (Time::timeAsDouble() - lastJumpTime_ < kJumpGroundIgnore) return;
    PhysicsWorldImpl& world = PhysicsWorld::Of(sceneObject().peer()).impl();
    const float probe = capsule_->radius() * GroundProbeShrink;
    // Must stay the same formula as in SetHeight: the probe's lowest point then starts level with
    // the capsule's bottom, and flat ground at the feet is hit at a distance of exactly `step`.
    const float step = std::min(stepHeight, std::max(0.f, height_ - 2 * capsule_->radius()));
    const Vector3 feet = transform().position();
    const Vector3 origin = feet + Vector3::up() * (step + probe);
    const float vy = body_->velocity().y;
    // Falling fast reaches further, so a landing is not missed between two steps.
    const float reach = step + std::max(groundSnapDistance, -vy * dt);
    RaycastHit hit;
    const BodyState* self = PhysicsWorldImpl::StateOf(*body_);
    if (!world.SphereCast(origin, probe, Vector3::down(), reach, hit, groundLayers, QueryTriggerInteraction::Ignore,
                          self)) {
        // Sunk deeper than the step height (a hard landing): the probe starts inside the ground. Stand up
        // out of it rather than falling on.
        Collider* touching[1];
        if (world.OverlapSphere(origin, probe, touching, groundLayers, QueryTriggerInteraction::Ignore, self) > 0) {
            grounded_ = true;
            // Only the fact of touching is known, not the depth, so a fixed lift is used. With
            // radius 0.3 it is 0.27, which in a 0.02 s step asks for 6.75 m/s upwards.
            groundOffset_ = probe;
        }
        return;
    }
    if (Vector3::Angle(hit.normal, Vector3::up()) > maxSlopeAngle) return;
    // With a step of 0.45, a hit at 0.40 gives 0.05 (ground above the feet, lift them) and a hit
    // at 0.60 gives -0.15 (pull them down).
    groundOffset_ = step - hit.distance;  // ground height relative to the feet
    // Airborne and still above the ground by more than a small margin: not landed yet.
    if (vy > 0.5f && groundOffset_ < 0) return;
    grounded_ = true;
    groundNormal_ = hit.normal;
}

// Takes away only the part of `h` that points at a neighbour, so the sideways part remains and the
// character slides round it.
Vector3 CharacterMovement::StopShortOfBodies(Vector3 h, float dt) const {
    if (bodyLayers == 0 || !capsule_ || !body_ || dt <= 0) return h;
    PhysicsWorldImpl& world = PhysicsWorld::Of(sceneObject().peer()).impl();
    const Vector3 centre = transform().position() + capsule_->center();
    const float reach = capsule_->height() * 0.5f + 2 * capsule_->radius() + h.magnitude() * dt;
    std::array<Collider*, kNearBodies> near{};
    const int count = world.OverlapSphere(centre, reach, near, bodyLayers, QueryTriggerInteraction::Ignore,
                                          PhysicsWorldImpl::StateOf(*body_));
    for (int i = 0; i < count; ++i) {
        const Collider* candidate = near[static_cast<std::size_t>(i)];
        // The kind check is what makes the cast below valid.
        if (!candidate || candidate->kind() != Collider::Kind::Capsule) continue;
        const auto* other = static_cast<const CapsuleCollider*>(candidate);
        if (other->attachedRigidbody() == body_) continue;
        const Transform& t = other->transform();
        const Vector3 otherCentre = t.position() + t.rotation() * other->center();
        if (std::fabs(otherCentre.y - centre.y) >= (capsule_->height() + other->height()) * 0.5f) continue;  // above or below
        const Vector3 apart = Horizontal(otherCentre - centre);
        const float distance = apart.magnitude();
        if (distance < 1e-4f) continue;  // one inside the other: any way out will do
        const Vector3 towards = apart / distance;
        // Close the gap to touching within the step, no further.
        const float allowed = std::max(0.f, (distance - capsule_->radius() - other->radius()) / dt);
        // With centres 0.7 apart, radii of 0.3 and a 0.02 s step, the gap of 0.1 allows 5 m/s; an
        // approach of 6 loses 1. Capsules already overlapping are allowed 0, yet moving apart
        // gives a negative approach and is left alone.
        const float approach = Vector3::Dot(h, towards);
        if (approach > allowed) h -= towards * (approach - allowed);
    }
    return h;
}

void CharacterMovement::Move(Vector3 desiredVelocity, bool jump) {
    if (!body_ || body_->isKinematic()) return;
    const float dt = Time::fixedDeltaTime();
    if (!desiredVelocity.IsFinite()) desiredVelocity = Vector3::zero();
    DetectGround(dt);

    const Vector3 v = body_->velocity();
    const Vector3 wanted = Horizontal(desiredVelocity);
    Vector3 h = Horizontal(v);
    const float gravity = -Physics::gravity().y;
    if (grounded_) {
        // A wish too small to matter counts as none, so the character brakes.
        const float rate = wanted.sqrMagnitude() > 1e-6f ? groundAcceleration : groundDeceleration;
        h = StopShortOfBodies(Vector3::MoveTowards(h, wanted, rate * dt), dt);
        float vy;
        if (jump && jumpHeight > 0) {
            // The takeoff speed that gravity uses up at jumpHeight: for 9.81 m/s² and 1.1 m, about
            // 4.65 m/s. Clamping gravity keeps the root real if gravity points upwards.
            vy = std::sqrt(2 * std::max(gravity, 0.f) * jumpHeight);
            lastJumpTime_ = Time::timeAsDouble();
            grounded_ = false;
        } else {
            // Follow the ground's slope under the horizontal motion and close the feet–ground gap.
            const Vector3 n = groundNormal_;
            // The vertical speed that keeps the motion in the ground plane: moving at 4 along x on
            // normal (-0.6, 0.8, 0) gives 3 m/s upwards. A nearly upright plane is skipped to
            // avoid dividing by about zero.
            const float slope = n.y > 1e-3f ? -(n.x * h.x + n.z * h.z) / n.y : 0;
            // Half the gap is closed per step, which settles without overshoot: an offset of -0.1
            // over 0.02 s adds -2.5 m/s. The clamp covers slope and gap together.
            vy = std::clamp(slope + groundOffset_ * kHoldStiffness / dt, -kMaxHoldSpeed, kMaxHoldSpeed);
            // The world adds gravity during the step; add it back so the ground holds the feet exactly.
            vy += gravity * dt;
        }
        body_->SetVelocity({h.x, vy, h.z});
    } else {
        // Without input the horizontal speed is kept in the air, and the vertical speed is left to
        // gravity.
        if (wanted.sqrMagnitude() > 1e-6f) h = Vector3::MoveTowards(h, wanted, airAcceleration * dt);
        h = StopShortOfBodies(h, dt);
        body_->SetVelocity({h.x, v.y, h.z});
    }
}

// ---------------------------------------------------------------------------------------------------------
// CharacterMovementBase

void CharacterMovementBase::SetMoveDirection(Vector3 direction) {
    moveDirection_ = direction.IsFinite() ? Vector3::ClampMagnitude(direction, 1) : Vector3::zero();
}

void CharacterMovementBase::SetHeights(float standing, float crouching) {
    // The negated comparisons also refuse NaN, and a finite standing height rules out an infinite
    // crouching one.
    if (!(standing > 0) || !(crouching > 0) || crouching > standing || !std::isfinite(standing)) {
        Log::Error(DescribeObject(sceneObject()) +
                   "CharacterMovementBase.SetHeights refused: heights must be positive, crouching no taller than standing.");
        return;
    }
    standingHeight_ = standing;
    crouchingHeight_ = crouching;
    // Before Awake there is no movement component; the heights are just stored, and Awake applies
    // the standing one.
    if (movement_) movement_->SetHeight(crouching_ ? crouchingHeight_ : standingHeight_);
}

void CharacterMovementBase::Awake() {
    movement_ = sceneObject().GetComponent<CharacterMovement>();
    if (!movement_) movement_ = sceneObject().AddComponent<CharacterMovement>();
    movement_->SetHeight(standingHeight_);
    OnCreated();
}

void CharacterMovementBase::Update() {
    // Runs while paused too, so a controller can lift the pause from here.
    HandleInput();
    if (paused_) return;
    UpdateRotation();
    Animate();
}

void CharacterMovementBase::FixedUpdate() {
    // Comes before the paused check, or the body would never be frozen.
    ApplyPause();
    if (paused_ || !movement_) return;
    // jump_ is not cleared here: while it stays set, the character jumps again after landing.
    movement_->Move(CalcDesiredVelocity(), jump_);
    HandleCrouch();
}

void CharacterMovementBase::ApplyPause() {
    // Acts only on a change, so the kinematic flag is not rewritten every step. Without a body the
    // change stays pending.
    if (paused_ == appliedPause_ || !body()) return;
    appliedPause_ = paused_;
    body()->SetKinematic(paused_);
}

// Crouching is immediate, but standing up waits for headroom: under a low ceiling the test is
// repeated each step until it passes.
void CharacterMovementBase::HandleCrouch() {
    if (crouch_ && !crouching_) {
        crouching_ = true;
        movement_->SetHeight(crouchingHeight_);
    } else if (!crouch_ && crouching_ && movement_->HasHeadroom(standingHeight_)) {
        crouching_ = false;
        movement_->SetHeight(standingHeight_);
    }
}

}  // namespace Korvane::Engine
