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
#include "game/weapons/ExplosionDamage.h"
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
    if (_rigidbody) _rigidbody->AddForce(Vector3::down() * InitialSpeed, Engine::ForceMode::VelocityChange);
    attackEventHandler = Tessary::ReqHandlersCenter::Find<Tessary::IAttackEventHandler>();
    if (!audioSource) audioSource = sceneObject().GetComponent<Engine::AudioSource>();
}

void AirstrikeMissleInstance::OnCollisionEnter(const Engine::Collision&) {
    if (isExploded) return;
    isExploded = true;
    if (_rigidbody) _rigidbody->SetKinematic(true);
    // Off before the blast, so the cover rays do not start inside the missile's own collider.
    if (auto* collider = sceneObject().GetComponent<Engine::Collider>()) collider->SetEnabled(false);
    if (Netcode::NetworkSystem::Current().mode() == Netcode::NetworkMode::Host) ApplyExplosionDamage();
    if (explosion) explosion->Play();
    if (audioSource && explosionSoundEffect) audioSource->PlayOneShot(explosionSoundEffect);
    for (Engine::SceneObject* part : InstanceRenderers)
        if (part) part->SetActive(false);
    StartRoutine(DestroyAfter(&sceneObject(), DestroyTime));
}

void AirstrikeMissleInstance::ApplyExplosionDamage() {
    Explosion blast;
    blast.centre = transform().position();
    blast.radius = radius;
    blast.Damage = Damage;
    blast.damageType = damageType;
    blast.layerMask = layerMask;
    blast.coverTestLayerMask = coverTestLayerMask;
    Korvane::ApplyExplosionDamage(blast, _overlaps, attackEventHandler, owner.get());
}

}  // namespace Korvane
