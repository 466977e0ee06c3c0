/*
 * Two kinds of traffic pass through here, and both start with a Cmd method on the controlling
 * client and land in the matching UserCode_Cmd body on the server. A hit claim is parsed, weighed
 * against the server's own view of the gun, shooter and target, and then handed to the
 * attack-event handler. A custom action only has to fit the relay budget before it goes out again
 * as an Rpc, whose body calls the equipment held on the receiving side. Hits and relays draw on
 * separate budgets: the validator paces claims, while TakeRelay paces all six custom actions
 * together.
 */
#include "game/player/damage/EquipmentRemoteActions.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/control/FirstPersonController.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/EquipmentManager.h"
#include "game/player/IEquipable.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkConnection.h"

namespace Korvane::Tessary {

using Engine::Ref;
using Engine::Vector3;
using Netcode::Channel;
using Netcode::NetworkIdentity;
using Netcode::Remote;
using Netcode::RemoteCallKind;

namespace {
using ERA = EquipmentRemoteActions;
// Each constant binds one UserCode body to its wire name, call kind and channel. The arguments
// given to Send must suit that body's parameters, so a changed signature has to be followed in the
// sending method too.
const Remote<&ERA::UserCode_CmdHitCharacter> CmdHitCharacterCall{"EquipmentRemoteActions.CmdHitCharacter",
                                                                  RemoteCallKind::Command, Channel::Reliable};
const Remote<&ERA::UserCode_CmdCustomAction> CmdCustomActionCall{"EquipmentRemoteActions.CmdCustomAction",
                                                                  RemoteCallKind::Command, Channel::Unreliable};
const Remote<&ERA::UserCode_CmdCustomAction_Reliable> CmdCustomActionReliableCall{
    "EquipmentRemoteActions.CmdCustomAction_Reliable", RemoteCallKind::Command, Channel::Reliable};
const Remote<&ERA::UserCode_CmdCustomAction2> CmdCustomAction2Call{"EquipmentRemoteActions.CmdCustomAction2",
                                                                    RemoteCallKind::Command, Channel::Unreliable};
const Remote<&ERA::UserCode_CmdCustomAction3> CmdCustomAction3Call{"EquipmentRemoteActions.CmdCustomAction3",
                                                                    RemoteCallKind::Command, Channel::Unreliable};
const Remote<&ERA::UserCode_CmdCustomAction4> CmdCustomAction4Call{"EquipmentRemoteActions.CmdCustomAction4",
                                                                    RemoteCallKind::Command, Channel::Unreliable};
const Remote<&ERA::UserCode_CmdCustomAction5_Reliable> CmdCustomAction5ReliableCall{
    "EquipmentRemoteActions.CmdCustomAction5_Reliable", RemoteCallKind::Command, Channel::Reliable};
// Each client call uses the same channel and parameters as the command it answers, so a relayed
// action keeps its delivery guarantee on both legs of the trip.
const Remote<&ERA::UserCode_RpcCustomAction> RpcCustomActionCall{"EquipmentRemoteActions.RpcCustomAction",
                                                                  RemoteCallKind::ClientRpc, Channel::Unreliable};
const Remote<&ERA::UserCode_RpcCustomAction_Reliable> RpcCustomActionReliableCall{
    "EquipmentRemoteActions.RpcCustomAction_Reliable", RemoteCallKind::ClientRpc, Channel::Reliable};
const Remote<&ERA::UserCode_RpcCustomAction2> RpcCustomAction2Call{"EquipmentRemoteActions.RpcCustomAction2",
                                                                    RemoteCallKind::ClientRpc, Channel::Unreliable};
const Remote<&ERA::UserCode_RpcCustomAction3> RpcCustomAction3Call{"EquipmentRemoteActions.RpcCustomAction3",
                                                                    RemoteCallKind::ClientRpc, Channel::Unreliable};
const Remote<&ERA::UserCode_RpcCustomAction4> RpcCustomAction4Call{"EquipmentRemoteActions.RpcCustomAction4",
                                                                    RemoteCallKind::ClientRpc, Channel::Unreliable};
const Remote<&ERA::UserCode_RpcCustomAction5_Reliable> RpcCustomAction5ReliableCall{
    "EquipmentRemoteActions.RpcCustomAction5_Reliable", RemoteCallKind::ClientRpc, Channel::Reliable};
}  // namespace

// An equipmentManager set beforehand is kept, otherwise it is taken from the same object. It is
// resolved before the centre is looked for, so a scene without a centre still relays custom
// actions and only loses its hit handling.
void EquipmentRemoteActions::Start() {
    if (!equipmentManager) equipmentManager = sceneObject().GetComponent<EquipmentManager>();
    Engine::SceneObject* centre = ReqHandlersCenter::Singleton();
    if (!centre) {
        Engine::Log::Warning("EquipmentRemoteActions.Start(), unable to find the request-handler object");
        return;
    }
    // This can still be null when the centre carries no such handler; the hit command checks for
    // that on every call.
    attackEventHandler = centre->GetComponent<IAttackEventHandler>();
}

// ---- sending side ----

void EquipmentRemoteActions::CmdHitCharacter(NetworkIdentity* hittedIdentity, BodyPartType bodyPart, float damage,
                                             DamageType damageType, Vector3 direction) {
    // The enums travel as plain integers, because the receiver must be able to meet a value
    // outside the enum and refuse it rather than cast it blindly.
    CmdHitCharacterCall.Send(this, Ref<NetworkIdentity>(hittedIdentity), static_cast<std::uint8_t>(bodyPart), damage,
                             static_cast<std::int32_t>(damageType), direction);
}
// The custom action senders return nothing, so the caller never learns whether the server relayed,
// dropped or refused the action.
void EquipmentRemoteActions::CmdCustomAction() { CmdCustomActionCall.Send(this); }
void EquipmentRemoteActions::CmdCustomAction_Reliable() { CmdCustomActionReliableCall.Send(this); }
// The parameters pass through both legs unchanged; only the held item gives them a meaning.
void EquipmentRemoteActions::CmdCustomAction2(std::uint8_t p1, Vector3 p2, Vector3 p3) {
    CmdCustomAction2Call.Send(this, p1, p2, p3);
}
void EquipmentRemoteActions::CmdCustomAction3(Vector3 p1) { CmdCustomAction3Call.Send(this, p1); }
void EquipmentRemoteActions::CmdCustomAction4(std::uint8_t p1) { CmdCustomAction4Call.Send(this, p1); }
void EquipmentRemoteActions::CmdCustomAction5_Reliable(Vector3 p1, Vector3 p2) {
    CmdCustomAction5ReliableCall.Send(this, p1, p2);
}

// ---- server side ----

Vector3 EquipmentRemoteActions::ShooterCameraPosition() const {
    // Without a controller or camera transform the eye is taken as 1.6 units above the root: a
    // player at (3, 0, 5) looks from (3, 1.6, 5). Range, hit box and line of sight are all
    // measured from this point.
    if (auto* controller = sceneObject().GetComponent<Control::FirstPersonController>())
        if (controller->cameraTransform) return controller->cameraTransform->position();
    return transform().position() + Vector3{0, 1.6f, 0};
}

// The item is looked up afresh on each call and may be null. An action therefore applies to
// whatever is held when the message arrives, not to what was held when it was sent.
IEquipable* EquipmentRemoteActions::HeldEquipable() const {
    return equipmentManager ? equipmentManager->CurrentHoldingEquipable() : nullptr;
}

// The verdict starts as None and a failed check replaces it; only a claim that still has None at
// the end reaches the handler.
void EquipmentRemoteActions::UserCode_CmdHitCharacter(Ref<NetworkIdentity> hittedIdentity, std::uint8_t bodyPart,
                                                      float damage, std::int32_t damageType, Vector3 direction) {
    const std::optional<BodyPartType> part = BodyPartTypeFromByte(bodyPart);
    const std::optional<DamageType> kind = DamageTypeFromInt(damageType);
    HitRefusal verdict = HitRefusal::None;
    if (!part || !kind) {
        verdict = HitRefusal::MalformedClaim;
    } else if (hittedIdentity) {
        // The cast gives null both for empty hands and for an item that reports no hits. The
        // validator then receives a null gun and answers NoGunHeld; the default profile only fills
        // the variable.
        const auto* source = dynamic_cast<const IGunHitProfileSource*>(HeldEquipable());
        const GunHitProfile profile = source ? source->HitProfile() : GunHitProfile{};
        const HitScene scene{ShooterCameraPosition(), hittedIdentity->transform().position()};
        const auto* shooter = sceneObject().GetComponent<BaseNetworkPlayer>();
        // An object without a BaseNetworkPlayer has no status to read and counts as alive.
        const bool alive = !shooter || shooter->playerStatus.value() == PlayerStatus::Live;
        // Damage type and direction go in as received, while both positions come from the server's
        // own objects. The line-of-sight query is passed as a callback because the validator calls
        // it last, so claims that fail a cheaper check cost no physics work.
        verdict = hitValidator.Validate(alive, source ? &profile : nullptr, {damage, damageType, direction}, scene,
                                        Engine::Time::time(),
                                        [this](Vector3 a, Vector3 b) { return Engine::Physics::StaticGeometryBetween(a, b, lineOfSightMask); });
    }
    if (verdict != HitRefusal::None) {
        if (verdict == HitRefusal::MalformedClaim) hitValidator.CountRefusal(verdict);
        const auto* sender = commandSender();
        Engine::Log::Info("EquipmentRemoteActions.CmdHitCharacter() refused from connection " +
                          std::to_string(sender ? sender->connectionId : -1) + ": " + std::string(ToString(verdict)) +
                          " (" + std::to_string(hitValidator.refusedCount()) + " refused)");
        return;
    }
    if (!attackEventHandler) {
        Engine::Log::Warning(sceneObject().name() + ", CmdOnHitCharacter(), no attackEventHandler founded");
        return;
    }
    // Both optionals hold a value here, since a failed parse has already returned. The attacker is
    // this component's own identity.
    attackEventHandler->OnHitCharacter(hittedIdentity.get(), *part, damage, *kind, direction, netIdentity());
}

// Works out what the held item could need, sets the budget to that and tries to take one relay
// from it. False means the caller must send nothing.
bool EquipmentRemoteActions::TakeRelay() {
    double perSecond = handActionsPerSecond, burst = handActionBurst;
    if (const auto* gun = dynamic_cast<const IGunHitProfileSource*>(HeldEquipable())) {
        const GunHitProfile p = gun->HitProfile();
        const double pellets = std::max(1, p.PelletsPerShot);
        // A gun with an interval of 1 s, 8 pellets and a tolerance of 0.2 adds 8 / 0.8 = 10 relays
        // a second to the 4 by hand, giving 14. With 2 burst shots its burst is 6 + 16 = 22. The
        // floor of 1e-3 keeps a zero interval, or a tolerance of 1 or more, from dividing by zero
        // or turning the rate negative.
        perSecond += pellets / std::max(p.FireInterval * (1.f - hitValidator.settings.FireRateTolerance), 1e-3f);
        burst += pellets * hitValidator.settings.BurstShots;
    }
    // The rate is set on every call because the item in hand may have changed since the last one.
    relayBudget_.SetRate(perSecond, burst);
    // Relays are paced by unscaled time, while the hit validator is given Engine::Time::time().
    // The two clocks feed separate budgets and must not be mixed.
    const double now = sceneObject().peer().time().unscaledTime;
    if (relayBudget_.Take(now)) return true;
    // At most one warning a second is written, however many relays are dropped; the total in its
    // text covers the silent ones too. The very low starting value of lastRelayDropLog_ lets the
    // first drop be logged at once.
    if (now - lastRelayDropLog_ >= 1) {
        lastRelayDropLog_ = now;
        const auto* sender = commandSender();
        Engine::Log::Warning("EquipmentRemoteActions: relays from connection " +
                             std::to_string(sender ? sender->connectionId : -1) + " dropped: faster than the " +
                             "item in hand acts (" + std::to_string(relayBudget_.refusedCount()) + " dropped)");
    }
    return false;
}

// This and the other custom action bodies share one budget, so a flood of one kind also holds back
// the rest.
void EquipmentRemoteActions::UserCode_CmdCustomAction() {
    if (TakeRelay()) RpcCustomActionCall.Send(this);
}
void EquipmentRemoteActions::UserCode_CmdCustomAction_Reliable() {
    if (TakeRelay()) RpcCustomActionReliableCall.Send(this);
}
void EquipmentRemoteActions::UserCode_CmdCustomAction2(std::uint8_t p1, Vector3 p2, Vector3 p3) {
    if (TakeRelay()) RpcCustomAction2Call.Send(this, p1, p2, p3);
}
void EquipmentRemoteActions::UserCode_CmdCustomAction3(Vector3 p1) {
    if (TakeRelay()) RpcCustomAction3Call.Send(this, p1);
}
void EquipmentRemoteActions::UserCode_CmdCustomAction4(std::uint8_t p1) {
    if (TakeRelay()) RpcCustomAction4Call.Send(this, p1);
}
void EquipmentRemoteActions::UserCode_CmdCustomAction5_Reliable(Vector3 p1, Vector3 p2) {
    // The rate first, so that a relay dropped for it does not use up what the item allows.
    if (!TakeRelay()) return;
    IEquipable* held = HeldEquipable();
    // This action alone is also put to the held item, which can refuse it by its two vectors. With
    // nothing held there is nobody to approve it, so it is refused as well.
    if (!held || !held->ServerAcceptsCustomAction5(p1, p2)) {
        const auto* sender = commandSender();
        Engine::Log::Info("EquipmentRemoteActions.CmdCustomAction5_Reliable() refused from connection " +
                          std::to_string(sender ? sender->connectionId : -1));
        return;
    }
    RpcCustomAction5ReliableCall.Send(this, p1, p2);
}

// ---- every client ----

void EquipmentRemoteActions::UserCode_RpcCustomAction() {
    // The item is the one this receiver sees in the player's hand. When nothing is held the action
    // is silently dropped, here and in the other Rpc bodies.
    if (IEquipable* e = HeldEquipable()) e->CustomAction();
}
void EquipmentRemoteActions::UserCode_RpcCustomAction_Reliable() {
    if (IEquipable* e = HeldEquipable()) e->CustomAction_Reliable();
}
void EquipmentRemoteActions::UserCode_RpcCustomAction2(std::uint8_t p1, Vector3 p2, Vector3 p3) {
    if (IEquipable* e = HeldEquipable()) e->CustomAction2(p1, p2, p3);
}
void EquipmentRemoteActions::UserCode_RpcCustomAction3(Vector3 p1) {
    if (IEquipable* e = HeldEquipable()) e->CustomAction3(p1);
}
void EquipmentRemoteActions::UserCode_RpcCustomAction4(std::uint8_t p1) {
    if (IEquipable* e = HeldEquipable()) e->CustomAction4(p1);
}
void EquipmentRemoteActions::UserCode_RpcCustomAction5_Reliable(Vector3 p1, Vector3 p2) {
    if (IEquipable* e = HeldEquipable()) e->CustomAction5_Reliable(p1, p2);
}

}  // namespace Korvane::Tessary
