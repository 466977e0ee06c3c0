/*
 * Fires several pellets as one shot. BulletRaycast sends a single report, casts the rays and
 * tallies their outcomes for one hit cross on the shooter's side. The CustomAction handlers replay
 * effects: the first covers muzzle, animation and sound, the others impacts and tracers, with
 * third-person parts skipped for the local player.
 */
#include "game/weapons/ShotGun.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "game/hud/HitcrossManager.h"
#include "game/player/Character.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/weapons/ShotEffects.h"

namespace Korvane {

using Engine::Vector3;

void ShotGun::BulletRaycast() {
    if (remoteActions) remoteActions->CmdCustomAction();
    int damageable = 0, heads = 0;
    for (int i = 0; i < BulletEachShot(); ++i) {
        const RayOutcome ray = CastOneRay(false);
        damageable += ray.damageable ? 1 : 0;
        heads += ray.head ? 1 : 0;
    }
    if (!IsLocal() || damageable == 0) return;
    // At least one pellet did damage here, so the division is defined. Heads on 3 of 4 give 0.75
    // and the head-shot colour; 2 of 4 give 0.5 and the plain cross.
    if (static_cast<float>(heads) / static_cast<float>(damageable) >= HeadShotShare) {
        HitcrossManager::Play(ColorPreset::HeadShotColor);
    } else {
        HitcrossManager::Play();
    }
}

void ShotGun::CustomAction() {
    if (IsLocal()) return;
    if (baseGun_TP) baseGun_TP->PlayMuzzleEffect();
    if (character && character->animator) character->animator->SetTrigger("ShootOnce");
    if (audioSource && FireSoundEffect) audioSource->PlayOneShot(FireSoundEffect);
}

void ShotGun::CustomAction2(std::uint8_t particleType, Vector3 pos, Vector3 rot) {
    ParticlePool::Play(static_cast<ParticleType>(particleType), pos, rot);
    if (!IsLocal() && baseGun_TP) baseGun_TP->PlayBulletTracerEffect(pos);
}

void ShotGun::CustomAction3(Vector3 pos) {
    if (!IsLocal() && baseGun_TP) baseGun_TP->PlayBulletTracerEffect(pos);
}

}  // namespace Korvane
