#pragma once
// The rigid-body character: a movement component that moves a capsule body over the ground, and the
// movement base that a character controller derives from.
//
// The body floats: its capsule starts `stepHeight` above the feet (the object's origin) and a sphere probe
// below it finds the ground and holds the feet on it. Steps, crates and slope changes lower than
// `stepHeight` are walked over; on ground no steeper than `maxSlopeAngle` the character neither slides
// nor bounces; the capsule has no friction, so it slides along walls instead of sticking to them.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsTypes.h"

namespace Korvane::Engine {

class Animator;
class CapsuleCollider;
class Rigidbody;

class CharacterMovement final : public Component {
public:
    // Tunables.
    float groundAcceleration = 60;  // m/s² towards the wanted velocity on the ground, > 0
    float groundDeceleration = 45;  // m/s² of braking on the ground without input, > 0
    float airAcceleration = 10;     // m/s² of control in the air, >= 0
    float maxSlopeAngle = 50;       // degrees; steeper ground is a wall
    float stepHeight = 0.45f;       // metres the capsule floats above the feet; taller steps block
    float groundSnapDistance = 0.3f;  // metres the feet are pulled down to keep contact when walking down
    float jumpHeight = 1.1f;        // metres of a jump's rise, >= 0
    int groundLayers = LayerMask::DefaultRaycastLayers;
    // Layers of other characters' capsules: this one walks up to them and slides round them but never
    // into them, and so never needs to shove one aside. Contacts between such capsules are meant to be off
    // (Physics::IgnoreLayerCollision), so that nothing else moves a character than its own movement. 0: none.
    int bodyLayers = 0;
    // The ground probe's radius, as a share of the capsule's.
    static constexpr float GroundProbeShrink = 0.9f;

    // World velocity of the body, m/s.
    Vector3 velocity() const;
    bool isGrounded() const { return grounded_; }
    Vector3 groundNormal() const { return groundNormal_; }
    // The body's full height (feet to top of the capsule), metres.
    float height() const { return height_; }

    // Sizes the capsule for a body `height` tall. Returns false (and changes nothing) when it is not > 0.
    bool SetHeight(float height);
    // Whether a body `height` tall fits here without touching anything above.
    bool HasHeadroom(float height) const;
    // One physics step: ground detection, then steering towards `desiredVelocity` (world; only its
    // horizontal part is used) and a jump when `jump` is set and the character stands on the ground.
    void Move(Vector3 desiredVelocity, bool jump);

    Rigidbody* body() const { return body_; }
    CapsuleCollider* capsule() const { return capsule_; }

    void Awake() override;

private:
    void DetectGround(float dt);
    // `h` (horizontal velocity) less what would carry the capsule into another character's this step.
    Vector3 StopShortOfBodies(Vector3 h, float dt) const;

    Rigidbody* body_ = nullptr;
    CapsuleCollider* capsule_ = nullptr;
    float height_ = 1.8f;
    bool grounded_ = false;
    Vector3 groundNormal_ = Vector3::up();
    float groundOffset_ = 0;  // ground height minus feet height, metres
    double lastJumpTime_ = -1e9;
};

// The movement base. Each frame: HandleInput, then (unless paused) UpdateRotation and Animate. Each physics
// step: the pause state is applied; unless paused, the body moves (CalcDesiredVelocity gives the wanted
// world velocity; the jump flag jumps) and then the crouch flag is handled.
class CharacterMovementBase : public Component {
public:
    // Local movement wish: x = strafe right, z = forward. Stored clamped to length 1.
    Vector3 moveDirection() const { return moveDirection_; }
    void SetMoveDirection(Vector3 direction);
    bool jump() const { return jump_; }
    void SetJump(bool jump) { jump_ = jump; }
    bool crouch() const { return crouch_; }
    void SetCrouch(bool crouch) { crouch_ = crouch; }
    // m/s at full move direction.
    float speed() const { return speed_; }
    void SetSpeed(float s) { speed_ = s >= 0 && s < Mathf::Infinity ? s : 0; }

    // Paused: the body is frozen and the per-frame rotation and animation steps are skipped.
    bool paused() const { return paused_; }
    void SetPaused(bool paused) { paused_ = paused; }

    bool isCrouching() const { return crouching_; }
    float standingHeight() const { return standingHeight_; }
    float crouchingHeight() const { return crouchingHeight_; }
    // Both > 0, crouching <= standing.
    void SetHeights(float standing, float crouching);

    CharacterMovement* movement() const { return movement_; }
    Rigidbody* body() const { return movement_ ? movement_->body() : nullptr; }
    // The character's animator, for derived controllers; the base only holds it.
    Animator* animator = nullptr;

    // Move direction × speed, in the same frame as the move direction.
    Vector3 DesiredVelocity() const { return moveDirection_ * speed_; }

    void Awake() override;
    void Update() override;
    void FixedUpdate() override;

protected:
    virtual void HandleInput() {}
    virtual void UpdateRotation() {}
    virtual void Animate() {}
    // The wanted world velocity for this step.
    virtual Vector3 CalcDesiredVelocity() { return DesiredVelocity(); }
    // Called by Awake once the body, capsule and movement component exist.
    virtual void OnCreated() {}

private:
    void ApplyPause();
    void HandleCrouch();

    CharacterMovement* movement_ = nullptr;
    Vector3 moveDirection_;
    bool jump_ = false;
    bool crouch_ = false;
    float speed_ = 5;
    bool paused_ = false;
    bool appliedPause_ = false;
    bool crouching_ = false;
    float standingHeight_ = 1.8f;
    float crouchingHeight_ = 1.1f;
};

}  // namespace Korvane::Engine
