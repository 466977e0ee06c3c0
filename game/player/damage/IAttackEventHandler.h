#pragma once
// The scene's handler of hits, called on the server for every hit command and explosion.
#include "engine/math/Vector.h"
#include "game/player/BodyPart.h"
#include "game/player/DamageType.h"

namespace Korvane::Netcode {
class NetworkIdentity;
}

namespace Korvane::Tessary {

class IAttackEventHandler {
public:
    virtual ~IAttackEventHandler() = default;
    // `damage` is the weapon's raw damage; `direction` points from the victim toward the source;
    // `attackerIdentity` is the attacker's player object (never a value taken from a message).
    virtual void OnHitCharacter(Netcode::NetworkIdentity* hittedIdentity, BodyPartType bodyPart, float damage,
                                DamageType damageType, Engine::Vector3 direction,
                                Netcode::NetworkIdentity* attackerIdentity) = 0;
};

}  // namespace Korvane::Tessary
