#pragma once
// The standard attack-event handler of deathmatch scenes (a networked component on the mode object):
// head shots are multiplied, the victim's health lowered and the damage reported to its owner; at 0 or
// less the victim dies, its own respawn is scheduled when enabled, and the death and hit events are raised.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane::Tessary {

class BaseNetworkPlayer;

class BaseAttackEventHandler : public Netcode::NetworkBehaviour, public IAttackEventHandler {
public:
    // (hittedIdentity, bodyPart, damage, damageType, direction, attackerIdentity)
    using ServerHitCharacterEvent = Engine::Event<Netcode::NetworkIdentity*, BodyPartType, float, DamageType,
                                                  Engine::Vector3, Netcode::NetworkIdentity*>;

    bool AcceptingCharacterHitRequest = true;  // false: hits are ignored
    bool PutPlayerToDeathWhenZeroHP = true;
    bool AutoRespawn = true;
    float AutoRespawnTime = 3;           // seconds, >= 0
    float HeadShotDamageMultiplier = 1.5f;
    ServerHitCharacterEvent ServerHitCharacterEventHandlers;    // every accepted hit
    ServerHitCharacterEvent ServerCharacterDeathEventHandlers;  // the hit that killed, raised first

    // Server only.
    void OnHitCharacter(Netcode::NetworkIdentity* hittedIdentity, BodyPartType bodyPart, float damage,
                        DamageType damageType, Engine::Vector3 direction,
                        Netcode::NetworkIdentity* attackerIdentity) override;

private:
    Engine::Routine RespawnRoutine(float delay, Engine::Ref<BaseNetworkPlayer> player);
};

}  // namespace Korvane::Tessary
