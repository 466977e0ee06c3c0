/*
 * Drives a Bullet body while state_ is set, and otherwise works on the component's own fields and
 * transform. Mass, gravity, damping and kinematic setters store the value first, then
 * PropertiesChanged passes the component to the world if it has a body. Once there is a body,
 * velocity and force calls leave a kinematic one alone; on a dynamic one they also wake it.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/internal/BulletWorld.h"

namespace Korvane::Engine {

// Looks the world up with a null check, unlike Of, which needs one to exist. OnDisable may already
// have called Unregister, so it must accept a body it no longer holds.
Rigidbody::~Rigidbody() {
    if (auto* world = sceneObject().peer().GetSystem<PhysicsWorld>()) world->impl().Unregister(*this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Of(sceneObject().peer()).impl().Register(*this); }

void Rigidbody::OnDisable() { PhysicsWorld::Of(sceneObject().peer()).impl().Unregister(*this); }

void Rigidbody::PropertiesChanged() {
    if (state_) PhysicsWorld::Of(sceneObject().peer()).impl().BodyPropertiesChanged(*this);
}

void Rigidbody::SetMass(float kg) {
    // Zero is refused because AddForce divides by mass_ while there is no body. NaN would pass the
    // <= 0 test, so isfinite has to catch it.
    if (!std::isfinite(kg) || kg <= 0) {
        Log::Error(DescribeObject(sceneObject()) + "Rigidbody.SetMass refused: the mass must be positive and finite.");
        return;
    }
    mass_ = kg;
    PropertiesChanged();
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (kinematic == isKinematic_) return;
    // An infinite x equals no finite transform position, so a comparison with lastPosition finds a
    // move.
    if (state_ && !kinematic) {
        // The body starts from where its transform stands now.
        state_->lastPosition = Vector3{Mathf::Infinity, 0, 0};
    }
    isKinematic_ = kinematic;
    if (state_ && kinematic) state_->body->setLinearVelocity(btVector3(0, 0, 0));
    PropertiesChanged();
}

void Rigidbody::SetUseGravity(bool use) {
    useGravity_ = use;
    PropertiesChanged();
}

void Rigidbody::SetFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    if (state_) {
        state_->body->setAngularFactor(freeze ? 0.f : 1.f);
        // A zero factor blocks new turning but leaves existing spin, so that is cleared too.
        if (freeze) state_->body->setAngularVelocity(btVector3(0, 0, 0));
    }
}

void Rigidbody::SetDrag(float d) {
    if (!std::isfinite(d) || d < 0) return;
    drag_ = d;
    PropertiesChanged();
}

void Rigidbody::SetAngularDrag(float d) {
    if (!std::isfinite(d) || d < 0) return;
    angularDrag_ = d;
    PropertiesChanged();
}

Vector3 Rigidbody::velocity() const { return state_ ? FromBt(state_->body->getLinearVelocity()) : pendingVelocity_; }

void Rigidbody::SetVelocity(Vector3 v) {
    if (!v.IsFinite()) {
        Log::Error(DescribeObject(sceneObject()) + "Rigidbody.SetVelocity refused: the velocity is not finite.");
        return;
    }
    if (!state_) {
        pendingVelocity_ = v;
        return;
    }
    if (isKinematic_) return;
    state_->body->setLinearVelocity(ToBt(v));
    state_->body->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
    return state_ ? FromBt(state_->body->getAngularVelocity()) : pendingAngular_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!w.IsFinite()) return;
    if (!state_) {
        pendingAngular_ = w;
        return;
    }
    if (isKinematic_) return;
    state_->body->setAngularVelocity(ToBt(w));
    state_->body->activate(true);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (!force.IsFinite()) {
        Log::Error(DescribeObject(sceneObject()) + "Rigidbody.AddForce refused: the force is not finite.");
        return;
    }
    if (!state_) {
        // Keeps the modes that give a velocity without a time step: an impulse of 6 on mass 2 adds
        // 3. Force and Acceleration have no effect here.
        if (mode == ForceMode::Impulse) pendingVelocity_ += force / mass_;
        if (mode == ForceMode::VelocityChange) pendingVelocity_ += force;
        return;
    }
    if (isKinematic_) return;
    btRigidBody& body = *state_->body;
    switch (mode) {
        case ForceMode::Force: body.applyCentralForce(ToBt(force)); break;
        // Bullet divides by mass when it steps, so 5 on mass 2 goes in as 10 and comes out as 5.
        case ForceMode::Acceleration: body.applyCentralForce(ToBt(force * mass_)); break;
        case ForceMode::Impulse: body.applyCentralImpulse(ToBt(force)); break;
        case ForceMode::VelocityChange: body.setLinearVelocity(body.getLinearVelocity() + ToBt(force)); break;
    }
    body.activate(true);
}

Vector3 Rigidbody::position() const {
    if (!state_) return transform().position();
    // Bullet's origin is the centre of mass, so com is taken off along the body's local axes. With
    // com (0,1,0) and the body at (0,3,0), the result is (0,2,0); turned 90 degrees about z, it is
    // (1,3,0).
    const btTransform t = state_->body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-state_->com));
    return FromBt(t.getOrigin());
}

Quaternion Rigidbody::rotation() const {
    return state_ ? FromBt(state_->body->getWorldTransform().getRotation()) : transform().rotation();
}

void Rigidbody::SetPosition(Vector3 p) {
    if (!p.IsFinite()) {
        Log::Error(DescribeObject(sceneObject()) + "Rigidbody.SetPosition refused: the position is not finite.");
        return;
    }
    transform().SetPosition(p);
    if (!state_) return;
    const btTransform pose = PoseOf(transform(), state_->com);
    state_->body->setWorldTransform(pose);
    state_->body->setInterpolationWorldTransform(pose);
    state_->body->activate(true);
    state_->lastPosition = transform().position();
    state_->lastRotation = transform().rotation();
    // Refreshes the broadphase box, so queries before the next step find the body here.
    PhysicsWorld::Of(sceneObject().peer()).impl().world.updateSingleAabb(state_->body.get());
}

bool Rigidbody::IsSleeping() const { return state_ && !state_->body->isActive(); }

void Rigidbody::WakeUp() {
    if (state_) state_->body->activate(true);
}

}  // namespace Korvane::Engine
