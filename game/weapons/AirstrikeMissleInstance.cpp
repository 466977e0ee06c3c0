/*
 * Each missile runs its own short sequence from component callbacks: Start gives it one downward
 * push and looks up the attack handler, and the first collision freezes it and plays the effects.
 * Only in host mode does that collision go on to ApplyExplosionDamage, which narrows a sphere
 * overlap to the colliders a ray can reach and hands each one to the handler. The isExploded flag
 * keeps the sequence to a single run, and a delayed destroy ends it.
 */
#include "game/weapons/AirstrikeMissleInstance.h"

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Vector3;

namespace {
Engine::Routine DestroyAfter(Engine::SceneObject* object, float seconds) {
    co_await Engine::Wait::Seconds(seconds);
    Engine::Object::Destroy(object);
}
}  // namespace

void AirstrikeMissleInstance::Start() {
    _rigidbody = sceneObject().GetComponent<Engine::Rigidbody>();
    // VelocityChange ignores mass, so InitialSpeed is the speed gained in units/s however heavy
    // the body is.
    if (_rigidbody) _rigidbody->AddForce(Vector3::down() * InitialSpeed, Engine::ForceMode::VelocityChange);
    attackEventHandler = Tessary::ReqHandlersCenter::Find<Tessary::IAttackEventHandler>();
    if (!audioSource) audioSource = sceneObject().GetComponent<Engine::AudioSource>();
}

void AirstrikeMissleInstance::OnCollisionEnter(const Engine::Collision&) {
    // A falling body can touch several colliders; without this flag each contact would deal the
    // damage again.
    if (isExploded) return;
    isExploded = true;
    if (_rigidbody) _rigidbody->SetKinematic(true);
    // Off before the blast, so the cover rays do not start inside the missile's own collider.
    if (auto* collider = sceneObject().GetComponent<Engine::Collider>()) collider->SetEnabled(false);
    if (Netcode::NetworkSystem::Current().mode() == Netcode::NetworkMode::Host) ApplyExplosionDamage();
    if (explosion) explosion->Play();
    if (audioSource && explosionSoundEffect) audioSource->PlayOneShot(explosionSoundEffect);
    // Only the listed parts are hidden. The missile object stays active, because the particles,
    // the sound and the delayed destroy still need it.
    for (Engine::SceneObject* part : InstanceRenderers)
        if (part) part->SetActive(false);
    StartRoutine(DestroyAfter(&sceneObject(), DestroyTime));
}

void AirstrikeMissleInstance::ApplyExplosionDamage() {
    const Vector3 centre = transform().position();
    const int count = Engine::Physics::OverlapSphereNonAlloc(centre, radius, _overlaps, layerMask,
                                                            Engine::QueryTriggerInteraction::Ignore);
    Engine::Log::Info("AirstrikeMissleInstance, colliders in the blast: " + std::to_string(count));
    if (!attackEventHandler) return;
    for (int i = 0; i < count; ++i) {
        Engine::Collider* collider = _overlaps[static_cast<std::size_t>(i)];
        if (!collider) continue;
        Engine::Transform& target = collider->transform();
        Vector3 aim = target.position();
        if (collider->sceneObject().CompareTag(Tessary::TagsConstants::Player))
            aim += Tessary::BaseNetworkPlayer::PlayerCenterOffset;
        // In cover, the ray from the blast meets something else first.
        Engine::RaycastHit hit;
        // The ray is no longer than the radius and must hit this very collider, so another
        // collider in the way spares the target.
        if (!Engine::Physics::Raycast(centre, aim - centre, hit, radius, coverTestLayerMask,
                                      Engine::QueryTriggerInteraction::Ignore) ||
            hit.collider != collider)
            continue;
        auto* identity = collider->sceneObject().GetComponent<Netcode::NetworkIdentity>();
        if (!identity) continue;
        const float distance = Vector3::Distance(centre, target.position());
        // Linear falloff to the target's origin, not to its surface or aim point: with radius 8
        // and Damage 120, a distance of 2 gives 120 * (1 - 0.25) = 90, and 8 or more gives 0.
        const float damage = Damage * (1 - Engine::Mathf::Clamp01(distance / radius));
        Engine::Log::Info("AirstrikeMissleInstance, damage: " + std::to_string(damage));
        attackEventHandler->OnHitCharacter(identity, Tessary::BodyPartType::Pelvis, damage, damageType,
                                           centre - target.position(), owner.get());
    }
}

}  // namespace Korvane
