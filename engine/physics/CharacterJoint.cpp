/*
 * Holds the settings of a joint and passes changes on to the physics world, which keeps the Bullet
 * constraint behind state_. Each setter checks its value, stores it and calls Changed, which
 * either registers the joint afresh or only updates its limits. While the joint is disabled,
 * values are just stored, and OnEnable registers the joint with them.
 */
#include "engine/physics/CharacterJoint.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/internal/BulletWorld.h"

namespace Korvane::Engine {

namespace {

// Non-finite values become 0 before clamping, so an infinite limit ends at 0, not at the upper
// bound. A twist limit of 200 becomes 177, and a swing limit of -30 becomes 0.
SoftJointLimit Sanitised(SoftJointLimit l, float lo, float hi) {
    if (!std::isfinite(l.limit)) l.limit = 0;
    if (!std::isfinite(l.bounciness)) l.bounciness = 0;
    if (!std::isfinite(l.contactDistance) || l.contactDistance < 0) l.contactDistance = 0;
    l.limit = Mathf::Clamp(l.limit, lo, hi);
    l.bounciness = Mathf::Clamp01(l.bounciness);
    return l;
}

}  // namespace

CharacterJoint::~CharacterJoint() {
    // The world is looked up and tested for null because it may already be gone when the peer is
    // torn down. A joint disabled earlier is unregistered a second time here, so Unregister has to
    // accept that.
    if (auto* world = sceneObject().peer().GetSystem<PhysicsWorld>()) world->impl().Unregister(*this);
}

void CharacterJoint::OnEnable() { PhysicsWorld::Of(sceneObject().peer()).impl().Register(*this); }

void CharacterJoint::OnDisable() { PhysicsWorld::Of(sceneObject().peer()).impl().Unregister(*this); }

void CharacterJoint::Changed(bool rebuild) {
    if (!isActiveAndEnabled()) return;
    auto& world = PhysicsWorld::Of(sceneObject().peer()).impl();
    if (rebuild) {
        // Registering afresh takes the bodies' present pose as the new reference for CurrentAngles
        // and for the automatic connected anchor. Limit changes avoid this path and so keep the
        // old reference.
        world.Unregister(*this);
        world.Register(*this);
    } else {
        world.JointLimitsChanged(*this);
    }
}

void CharacterJoint::SetConnectedBody(Rigidbody* body) {
    connectedBody_ = body;
    Changed(true);
}

void CharacterJoint::SetAnchor(Vector3 a) {
    if (!a.IsFinite()) return;
    anchor_ = a;
    Changed(true);
}

void CharacterJoint::SetAxis(Vector3 a) {
    if (!a.IsFinite()) return;
    axis_ = a;
    Changed(true);
}

void CharacterJoint::SetSwingAxis(Vector3 a) {
    if (!a.IsFinite()) return;
    swingAxis_ = a;
    Changed(true);
}

void CharacterJoint::SetAutoConfigureConnectedAnchor(bool on) {
    if (on == autoConfigure_) return;
    autoConfigure_ = on;
    // Switching it on takes the bodies as they stand now; switching it off keeps the current anchor.
    if (on) Changed(true);
}

Vector3 CharacterJoint::connectedAnchor() const { return connectedAnchor_; }

void CharacterJoint::SetConnectedAnchor(Vector3 a) {
    if (!a.IsFinite()) return;
    connectedAnchor_ = a;
    // With automatic configuration on, the value is stored but the live joint is not told.
    if (!autoConfigure_) Changed(false);
}

void CharacterJoint::SetLowTwistLimit(SoftJointLimit l) {
    lowTwist_ = Sanitised(l, -177, 177);
    Changed(false);
}

void CharacterJoint::SetHighTwistLimit(SoftJointLimit l) {
    highTwist_ = Sanitised(l, -177, 177);
    Changed(false);
}

void CharacterJoint::SetSwing1Limit(SoftJointLimit l) {
    swing1_ = Sanitised(l, 0, 177);
    Changed(false);
}

void CharacterJoint::SetSwing2Limit(SoftJointLimit l) {
    swing2_ = Sanitised(l, 0, 177);
    Changed(false);
}

Vector3 CharacterJoint::CurrentAngles() const {
    if (!state_) return {};
    // Bullet returns the angles from its last calculation, in radians, so they are refreshed from
    // the bodies first.
    state_->constraint->calculateTransforms();
    return Vector3{state_->constraint->getAngle(0), state_->constraint->getAngle(1), state_->constraint->getAngle(2)} *
           Mathf::Rad2Deg;
}

}  // namespace Korvane::Engine
