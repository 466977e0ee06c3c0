#pragma once
// The network mouth of a player's equipment: the hit command, checked and handed to the scene's
// attack-event handler on the server, and the relay of small untyped actions from the controlling client
// through the server to every client, where the equipment in hand gives them their meaning. The server
// relays no faster than the item in hand can act: its shots (each pellet's impact or tracer) plus a few
// actions by hand (pulling out, reloading); the rest it drops and counts.
//
// Calls (all commands need the sender to own the player object):
//   CmdHitCharacter(net id, byte body part, float damage, int32 damage type, 3 floats direction)  reliable
//   CmdCustomAction / RpcCustomAction ()                                                    unreliable
//   CmdCustomAction_Reliable / RpcCustomAction_Reliable ()                                   reliable
//   CmdCustomAction2 / RpcCustomAction2 (byte, 3 floats, 3 floats)                           unreliable
//   CmdCustomAction3 / RpcCustomAction3 (3 floats)                                           unreliable
//   CmdCustomAction4 / RpcCustomAction4 (byte)                                               unreliable
//   CmdCustomAction5_Reliable / RpcCustomAction5_Reliable (3 floats, 3 floats)               reliable
#include <cstdint>
#include <functional>

#include "engine/core/Object.h"
#include "game/player/BodyPart.h"
#include "game/player/DamageType.h"
#include "game/player/damage/HitClaimValidator.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/RateBudget.h"

namespace Korvane::Tessary {

class EquipmentManager;
class IEquipable;

class EquipmentRemoteActions final : public Netcode::NetworkBehaviour {
public:
    EquipmentManager* equipmentManager = nullptr;  // the same player's; found on the object when unset
    IAttackEventHandler* attackEventHandler = nullptr;  // the scene's, looked up at the first frame

    // Server side: layers whose colliders can block a shot; only static colliders (no body) block.
    int lineOfSightMask = ~0;
    // Server side: the checks every hit claim passes before it reaches the handler, and their counts.
    HitClaimValidator hitValidator;
    // Server side: relays a second and saved up besides the held gun's shots.
    float handActionsPerSecond = 4;
    float handActionBurst = 6;
    std::uint64_t droppedRelayCount() const { return relayBudget_.refusedCount(); }

    void CmdHitCharacter(Netcode::NetworkIdentity* hittedIdentity, BodyPartType bodyPart, float damage,
                         DamageType damageType, Engine::Vector3 direction);
    void CmdCustomAction();
    void CmdCustomAction_Reliable();
    void CmdCustomAction2(std::uint8_t p1, Engine::Vector3 p2, Engine::Vector3 p3);
    void CmdCustomAction3(Engine::Vector3 p1);
    void CmdCustomAction4(std::uint8_t p1);
    void CmdCustomAction5_Reliable(Engine::Vector3 p1, Engine::Vector3 p2);

    void Start() override;

    // ---- Remote bodies (run where the call arrives) ----
    void UserCode_CmdHitCharacter(Engine::Ref<Netcode::NetworkIdentity> hittedIdentity, std::uint8_t bodyPart,
                                  float damage, std::int32_t damageType, Engine::Vector3 direction);
    void UserCode_CmdCustomAction();
    void UserCode_CmdCustomAction_Reliable();
    void UserCode_CmdCustomAction2(std::uint8_t p1, Engine::Vector3 p2, Engine::Vector3 p3);
    void UserCode_CmdCustomAction3(Engine::Vector3 p1);
    void UserCode_CmdCustomAction4(std::uint8_t p1);
    void UserCode_CmdCustomAction5_Reliable(Engine::Vector3 p1, Engine::Vector3 p2);
    void UserCode_RpcCustomAction();
    void UserCode_RpcCustomAction_Reliable();
    void UserCode_RpcCustomAction2(std::uint8_t p1, Engine::Vector3 p2, Engine::Vector3 p3);
    void UserCode_RpcCustomAction3(Engine::Vector3 p1);
    void UserCode_RpcCustomAction4(std::uint8_t p1);
    void UserCode_RpcCustomAction5_Reliable(Engine::Vector3 p1, Engine::Vector3 p2);

private:
    IEquipable* HeldEquipable() const;
    // Server side: whether one more relay fits the pace of the held item.
    bool TakeRelay();
    Netcode::RateBudget relayBudget_;
    double lastRelayDropLog_ = -1e9;
    Engine::Vector3 ShooterCameraPosition() const;
};

}  // namespace Korvane::Tessary
