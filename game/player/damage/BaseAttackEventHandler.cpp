/*
 * Applies a hit to a character on the server: scales the damage, lowers the victim's HP, may
 * declare death and schedule the respawn, then tells the subscribers. The victim's state is
 * written before these events go out, so handlers see the result of the hit. A victim already dead
 * loses no HP, but the hit event is still raised.
 */
#include "game/player/damage/BaseAttackEventHandler.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "game/player/BaseNetworkPlayer.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Tessary {

using Netcode::NetworkIdentity;

namespace {
// A failing subscriber is logged; it neither stops the others nor reaches the hit command.
template <class... Args>
void Raise(const BaseAttackEventHandler::ServerHitCharacterEvent& event, const char* name, Args... args) {
    try {
        Engine::DelegateSafeInvoke::SafeInvoke(event, args...);
    } catch (const Engine::AggregateException& e) {
        Engine::Log::Error(std::string("BaseAttackEventHandler.") + name + ": " + e.what());
    }
}
}  // namespace

void BaseAttackEventHandler::OnHitCharacter(NetworkIdentity* hittedIdentity, BodyPartType bodyPart, float damage,
                                            DamageType damageType, Engine::Vector3 direction,
                                            NetworkIdentity* attackerIdentity) {
    if (!Netcode::ServerActiveOrWarn("BaseAttackEventHandler.OnHitCharacter")) return;
    if (!AcceptingCharacterHitRequest) return;
    Engine::Log::Info("BaseAttackEventHandler.OnHitCharacter()");
    BaseNetworkPlayer* victim = hittedIdentity ? hittedIdentity->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    if (!victim) return;

    if (victim->playerStatus.value() != PlayerStatus::Death) {
        // Changes the parameter itself, so the events below carry the scaled damage; for a victim
        // already dead it stays unscaled.
        if (bodyPart == BodyPartType::Head) damage *= HeadShotDamageMultiplier;
        // HP isn't clamped: 20 less 35 gives -15, which is why death is tested with <= 0.
        const float hp = victim->HP.value() - damage;
        victim->HP = hp;
        victim->ServerOnPlayerDamaged(damage, direction);
        if (hp <= 0 && PutPlayerToDeathWhenZeroHP) {
            // This status is what keeps later hits from killing the same victim again before the
            // respawn.
            victim->ServerSetStatus(PlayerStatus::Death);
            if (AutoRespawn) StartRoutine(RespawnRoutine(AutoRespawnTime, Engine::Ref<BaseNetworkPlayer>(victim)));
            Raise(ServerCharacterDeathEventHandlers, "ServerCharacterDeathEventHandlers", hittedIdentity, bodyPart, damage,
                  damageType, direction, attackerIdentity);
        }
    }
    // A killing hit raises both events, the death first.
    Raise(ServerHitCharacterEventHandlers, "ServerHitCharacterEventHandlers", hittedIdentity, bodyPart, damage,
          damageType, direction, attackerIdentity);
}

Engine::Routine BaseAttackEventHandler::RespawnRoutine(float delay, Engine::Ref<BaseNetworkPlayer> player) {
    co_await Engine::Wait::Seconds(delay);
    // The server may have stopped during the wait, so it is checked again.
    if (!Netcode::ServerActiveOrWarn("BaseAttackEventHandler.RespawnRoutine")) co_return;
    // The player object may be gone by now; the Ref then tests false.
    if (player) player->ServerRespawn();
}

}  // namespace Korvane::Tessary
