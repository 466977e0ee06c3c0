/*
 * Collects the colliders in the blast sphere, tests each for cover with one ray from the centre,
 * and reports those reached to the attack handler. Each test drops a target with `continue`, so
 * only targets that pass them all are reported and counted. The amount comes from
 * ExplosionDamageAt; applying it is left to the handler.
 */
#include "game/weapons/ExplosionDamage.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "netcode/NetworkIdentity.h"

namespace Korvane {

using Engine::Vector3;

float ExplosionDamageAt(const Explosion& explosion, float distance) {
    // With Damage 80 and radius 10, distance 2.5 gives 80 * (1 - 0.25) = 60. The clamp makes it 0
    // from 10 metres on instead of negative.
    return explosion.Damage * (1 - Engine::Mathf::Clamp01(distance / explosion.radius));
}

int ApplyExplosionDamage(const Explosion& explosion, std::span<Engine::Collider*> overlaps,
                         Tessary::IAttackEventHandler* handler, Netcode::NetworkIdentity* attacker) {
    const Vector3 centre = explosion.centre;
    const int count = Engine::Physics::OverlapSphereNonAlloc(centre, explosion.radius, overlaps, explosion.layerMask,
                                                            Engine::QueryTriggerInteraction::Ignore);
    int hit = 0;
    for (int i = 0; i < count; ++i) {
        Engine::Collider* collider = overlaps[static_cast<std::size_t>(i)];
        if (!collider) continue;
        Engine::Transform& target = collider->transform();
        // Characters stand on their origin: the ray aims at the body's centre, not along the ground.
        Vector3 aim = target.position();
        if (collider->sceneObject().CompareTag(Tessary::TagsConstants::Player) ||
            collider->sceneObject().CompareTag(Tessary::TagsConstants::Zombie))
            aim += Tessary::BaseNetworkPlayer::PlayerCenterOffset;
        Engine::RaycastHit cover;
        const bool reached = Engine::Physics::Raycast(centre, aim - centre, cover, explosion.radius,
                                                      explosion.coverTestLayerMask, Engine::QueryTriggerInteraction::Ignore);
        Engine::Log::Info("Explosion cover ray hit " + (reached && cover.collider ? cover.collider->sceneObject().name() : std::string("nothing")) +
                          ", target " + collider->sceneObject().name());
        // The first collider met has to be this very one: a wall, another character or even
        // another collider of the same object in front counts as cover.
        if (!reached || cover.collider != collider) continue;
        auto* identity = collider->sceneObject().GetComponent<Netcode::NetworkIdentity>();
        // Scenery can pass the ray test too; without a network identity it is skipped here.
        if (!identity || !handler) continue;
        // A body reaching into the sphere from a root at or past the radius takes nothing.
        const float damage = ExplosionDamageAt(explosion, Vector3::Distance(centre, target.position()));
        if (damage <= 0) continue;
        // The direction runs from the target's origin, not from the raised aim point, back to the
        // blast centre.
        handler->OnHitCharacter(identity, Tessary::BodyPartType::Pelvis, damage, explosion.damageType,
                                centre - target.position(), attacker);
        ++hit;
    }
    return hit;
}

}  // namespace Korvane
