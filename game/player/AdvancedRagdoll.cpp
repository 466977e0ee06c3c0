/*
 * Switches a body between animated and physical by flipping its bones' rigid bodies and colliders
 * together. The bones are gathered once, at Start or at the first switch, whichever comes first.
 * EnableRagdoll frees the bones, stops the animator and then hands on the velocity, while one
 * routine per bone eases that bone's joint over the following frames.
 */
#include "game/player/AdvancedRagdoll.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace Korvane::Tessary {

// Reads the anchor before any easing has moved it, as EaseJoint needs the authored value to return
// to.
RigidComponent::RigidComponent(Engine::Rigidbody* body) : RigidBody(body) {
    Joint = body ? body->sceneObject().GetComponent<Engine::CharacterJoint>() : nullptr;
    if (Joint) ConnectedAnchorDefault = Joint->connectedAnchor();
}

void AdvancedRagdoll::Start() { Gather(); }

// Skips a rigid body on this object itself, so only those on child objects are switched as bones.
// Bones added after the first call are not picked up.
void AdvancedRagdoll::Gather() {
    if (_gathered) return;
    _gathered = true;
    if (!animator) animator = sceneObject().GetComponent<Engine::Animator>();
    for (Engine::Rigidbody* body : sceneObject().GetComponentsInChildren<Engine::Rigidbody>())
        if (&body->sceneObject() != &sceneObject()) _rigids.emplace_back(body);
}

// The collider sits on the bone or on a child named after it: for a bone "Hips" the child is
// "Hips_ColliderRotator". Null when neither has one.
Engine::Collider* AdvancedRagdoll::ColliderOf(const RigidComponent& bone) const {
    Engine::SceneObject& object = bone.RigidBody->sceneObject();
    if (auto* c = object.GetComponent<Engine::Collider>()) return c;
    Engine::Transform* rotator = object.transform().Find(object.name() + "_ColliderRotator");
    return rotator ? rotator->sceneObject().GetComponent<Engine::Collider>() : nullptr;
}

// The velocity comes last because a kinematic body does not move by its velocity; the bones must
// be dynamic first.
void AdvancedRagdoll::EnableRagdoll(Engine::Vector3 PlayerVelocity) {
    ActivateRagdollParts(true);
    if (animator) animator->SetEnabled(false);
    ApplyVelocity(PlayerVelocity);
}

void AdvancedRagdoll::DisableRagdoll() {
    ActivateRagdollParts(false);
    if (animator) animator->SetEnabled(true);
}

void AdvancedRagdoll::ActivateRagdollParts(bool activate) {
    Gather();
    _active = activate;
    for (const RigidComponent& bone : _rigids) {
        if (Engine::Collider* c = ColliderOf(bone)) c->SetTrigger(!activate);
        bone.RigidBody->SetKinematic(!activate);
        if (activate) StartRoutine(EaseJoint(bone));
    }
}

// Takes the bone by value, so the routine keeps its own copy across its waits.
Engine::Routine AdvancedRagdoll::EaseJoint(RigidComponent bone) {
    Engine::Ref<Engine::CharacterJoint> joint = bone.Joint;
    // Automatic anchoring is off while an easing runs, so this check also keeps a second
    // activation from easing the same joint twice.
    if (!joint || !joint->autoConfigureConnectedAnchor() || !joint->connectedBody()) co_return;
    const Engine::SoftJointLimit high = joint->highTwistLimit(), low = joint->lowTwistLimit();
    const Engine::SoftJointLimit swing1 = joint->swing1Limit(), swing2 = joint->swing2Limit();
    Engine::SoftJointLimit easedHigh = high, easedLow = low, easedSwing1 = swing1, easedSwing2 = swing2;
    const Engine::Transform& connected = joint->connectedBody()->transform();
    // The bone's present offset from the connected body, in that body's axes: the anchor that fits
    // the pose physics takes over from.
    const Engine::Vector3 start = connected.InverseTransformDirection(bone.RigidBody->transform().position() - connected.position());
    joint->SetAutoConfigureConnectedAnchor(false);
    float t = 0;
    while (t < 1) {
        const float k = Engine::Mathf::Clamp01(t);
        joint->SetConnectedAnchor(start + (bone.ConnectedAnchorDefault - start) * k);
        // Halfway, an authored high limit of 20 gives 177 + (20 - 177) * 0.5 = 98.5. The low limit
        // mirrors this from -177, so -20 gives -98.5.
        easedHigh.limit = FreeLimit + (high.limit - FreeLimit) * k;
        easedLow.limit = -FreeLimit + (low.limit + FreeLimit) * k;
        easedSwing1.limit = FreeLimit + (swing1.limit - FreeLimit) * k;
        easedSwing2.limit = FreeLimit + (swing2.limit - FreeLimit) * k;
        joint->SetHighTwistLimit(easedHigh);
        joint->SetLowTwistLimit(easedLow);
        joint->SetSwing1Limit(easedSwing1);
        joint->SetSwing2Limit(easedSwing2);
        co_await Engine::Wait::NextFrame();
        if (!joint) co_return;
        t += Engine::Time::deltaTime() / EaseSeconds;
    }
    // The loop ends without applying the full step, so the exact anchor is set here and held for a
    // physics step before automatic anchoring returns.
    joint->SetConnectedAnchor(bone.ConnectedAnchorDefault);
    co_await Engine::Wait::NextFixedStep();
    if (!joint) co_return;
    joint->SetAutoConfigureConnectedAnchor(true);
    joint->SetHighTwistLimit(high);
    joint->SetLowTwistLimit(low);
    joint->SetSwing1Limit(swing1);
    joint->SetSwing2Limit(swing2);
}

void AdvancedRagdoll::ApplyVelocity(Engine::Vector3 predieVelocity) {
    for (const RigidComponent& bone : _rigids) bone.RigidBody->SetVelocity(predieVelocity);
}

}  // namespace Korvane::Tessary
