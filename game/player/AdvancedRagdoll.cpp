#include "game/player/AdvancedRagdoll.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace Korvane::Tessary {

RigidComponent::RigidComponent(Engine::Rigidbody* body) : RigidBody(body) {
    Joint = body ? body->sceneObject().GetComponent<Engine::CharacterJoint>() : nullptr;
    if (Joint) ConnectedAnchorDefault = Joint->connectedAnchor();
}

void AdvancedRagdoll::Start() { Gather(); }

void AdvancedRagdoll::Gather() {
    if (_gathered) return;
    _gathered = true;
    if (!animator) animator = sceneObject().GetComponent<Engine::Animator>();
    for (Engine::Rigidbody* body : sceneObject().GetComponentsInChildren<Engine::Rigidbody>())
        if (&body->sceneObject() != &sceneObject()) _rigids.emplace_back(body);
}

Engine::Collider* AdvancedRagdoll::ColliderOf(const RigidComponent& bone) const {
    Engine::SceneObject& object = bone.RigidBody->sceneObject();
    if (auto* c = object.GetComponent<Engine::Collider>()) return c;
    Engine::Transform* rotator = object.transform().Find(object.name() + "_ColliderRotator");
    return rotator ? rotator->sceneObject().GetComponent<Engine::Collider>() : nullptr;
}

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
    }
}

void AdvancedRagdoll::ApplyVelocity(Engine::Vector3 predieVelocity) {
    for (const RigidComponent& bone : _rigids) bone.RigidBody->SetVelocity(predieVelocity);
}

}  // namespace Korvane::Tessary
