/*
 * Carries a player's body between the server's decisions and what each peer shows. Server methods
 * change synchronised values such as status, speed debuff and locks, and the hooks pass those on
 * to the controller, the health panel, the cameras, the capsule and the ragdoll. The same values,
 * with the held equipment, also give the limits the server sets on the player's movement, and a
 * change that tightens them leaves the looser ones in force for a short grace. Remote calls come
 * in pairs: one method sends the arguments, its UserCode_ partner runs at the receiving end. On a
 * host, the body joins the player list in Start and leaves it in OnStopServer.
 */
#include "game/player/BaseNetworkPlayer.h"

#include <algorithm>
#include <array>

#include "backend/api/Validation.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/account/AccountManager.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/hud/DamageIndicator.h"
#include "game/hud/PlayerStatusUI.h"
#include "game/player/AdvancedRagdoll.h"
#include "game/player/Character.h"
#include "game/player/DefaultFirstPersonDeathEffect.h"
#include "game/player/EquipmentManager.h"
#include "game/player/IEquipable.h"
#include "game/player/VelocityTracker.h"
#include "game/player/damage/IPlayerListManager.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/util/SceneUtilities.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Tessary {

using Netcode::Channel;
using Netcode::Remote;
using Netcode::RemoteCallKind;

namespace {
// Each of these ties a wire name, a direction and a channel to the UserCode_ method that runs on
// arrival, so the arguments given to Send must match that method's parameters.
const Remote<&BaseNetworkPlayer::UserCode_CmdUploadName> CmdUploadNameCall{
    "BaseNetworkPlayer.CmdUploadName", RemoteCallKind::Command, Channel::Reliable};
const Remote<&BaseNetworkPlayer::UserCode_TargetOnDamaged> TargetOnDamagedCall{
    "BaseNetworkPlayer.TargetOnDamaged", RemoteCallKind::TargetRpc, Channel::Reliable};
const Remote<&BaseNetworkPlayer::UserCode_TargetShakeCamera> TargetShakeCameraCall{
    "BaseNetworkPlayer.TargetShakeCamera", RemoteCallKind::TargetRpc, Channel::Reliable};

bool HostMode() { return Netcode::NetworkSystem::Current().mode() == Netcode::NetworkMode::Host; }
}  // namespace

// Looks the controller up on first use and keeps it. A failed lookup is not remembered, so it is
// tried again on the next call, and callers must cope with null.
Control::FirstPersonController* BaseNetworkPlayer::firstPersonController() {
    if (!_firstPersonController) _firstPersonController = sceneObject().GetComponent<Control::FirstPersonController>();
    return _firstPersonController.get();
}

// ---- Server side ----

void BaseNetworkPlayer::ServerSetStatus(PlayerStatus status) {
    if (!Netcode::ServerActiveOrWarn("BaseNetworkPlayer.ServerSetStatus")) return;
    // Counts the step into Death, not the state: setting Death on a player already dead adds
    // nothing. It has to run before the assignment below, which overwrites the status it compares
    // with.
    if (status == PlayerStatus::Death && playerStatus.value() != PlayerStatus::Death) ++serverDeaths_;
    playerStatus = status;
    IsControlLockedByServer = status == PlayerStatus::Death;
    // Called at once, so that the grace for a new control lock starts now and not at the next
    // Update.
    NoteMovementTightening();
}

void BaseNetworkPlayer::ServerOnPlayerDamaged(float damage, Engine::Vector3 direction) {
    if (!Netcode::ServerActiveOrWarn("BaseNetworkPlayer.ServerOnPlayerDamaged")) return;
    TargetOnDamaged(damage, direction);
}

// The multiplier scales speed, so 1 means no debuff and a smaller value is a stronger one. One
// debuff runs at a time. With 0.5 running until second 10, a new 0.7 is ignored; another 0.5 at
// second 8 is ignored if it lasts 1 second (ends at 9) but takes over if it lasts 3 (ends at 11).
void BaseNetworkPlayer::ServerAddSpeedDebuff(float debuff, float duration, bool DisableRun) {
    if (!Netcode::ServerActiveOrWarn("BaseNetworkPlayer.ServerAddSpeedDebuff")) return;
    if (ServerSpeedDebuffMultiplier.value() < debuff) return;                  // a stronger one runs
    if (Engine::Time::time() + duration < currentDebuffEndTime) return;       // the running one lasts longer
    // The old routine must not live on: after its wait it would set the multiplier back to 1 in
    // the middle of the new debuff.
    if (DebuffCor.valid()) StopRoutine(DebuffCor);
    DebuffCor = StartRoutine(SpeedDebuff(debuff, duration, DisableRun));
}

Engine::Routine BaseNetworkPlayer::SpeedDebuff(float debuff, float duration, bool DisableRun) {
    currentDebuffEndTime = Engine::Time::time() + duration;
    ServerSpeedDebuffMultiplier = debuff;
    if (DisableRun) ServerLockRun = true;
    NoteMovementTightening();
    co_await Engine::Wait::Seconds(duration);
    ServerSpeedDebuffMultiplier = 1.f;
    if (DisableRun) ServerLockRun = false;
    // With no debuff running the end time lies before any real time, so the duration test in
    // ServerAddSpeedDebuff cannot turn the next one away.
    currentDebuffEndTime = Engine::Mathf::MostNegative;
    DebuffCor = {};
}

Control::MovementModifiers BaseNetworkPlayer::ServerImposedModifiers() const {
    Control::MovementModifiers m;
    m.debuff = ServerSpeedDebuffMultiplier.value();
    m.runLocked = ServerLockRun.value();
    m.controlLocked = IsControlLockedByServer.value();
    m.dead = playerStatus.value() == PlayerStatus::Death;
    return m;
}

// Compares the present modifiers with those last seen, and when any has become stricter keeps the
// earlier set for MoveLimitsGrace seconds, so that moves begun under the old rules are still
// measured by them. A loosening needs no grace, as it applies at once.
void BaseNetworkPlayer::NoteMovementTightening() {
    const Control::MovementModifiers now = ServerImposedModifiers();
    // A reference, not a copy: it must be read before _imposedModifiers is overwritten at the end.
    const Control::MovementModifiers& was = _imposedModifiers;
    const bool tighter = now.debuff < was.debuff || (now.runLocked && !was.runLocked) ||
                         (now.controlLocked && !was.controlLocked) || (now.dead && !was.dead);
    if (tighter) {
        const float time = Engine::Time::time();
        // A second tightening inside the grace extends the time but keeps the set saved first. If
        // the debuff goes from 1 to 0.8 and soon after to 0.5, the saved value stays 1; saving 0.8
        // would cut the first grace short.
        if (time >= _looserModifiersUntil) _looserModifiers = was;
        _looserModifiersUntil = time + MoveLimitsGrace;
    }
    _imposedModifiers = now;
}

Netcode::MoveLimits BaseNetworkPlayer::ServerMoveLimits() {
    // Picks up a change made since the last Update, which would otherwise be enforced without its
    // grace.
    NoteMovementTightening();
    Control::MovementModifiers now = _imposedModifiers;
    if (Engine::Time::time() < _looserModifiersUntil) {
        // Takes the more lenient side of each modifier during the grace: the larger multiplier,
        // and a lock only if it held before as well. A debuff of 0.5 that replaced 1 counts as 1
        // until the time runs out.
        now.debuff = std::max(now.debuff, _looserModifiers.debuff);
        now.runLocked = now.runLocked && _looserModifiers.runLocked;
        now.controlLocked = now.controlLocked && _looserModifiers.controlLocked;
        now.dead = now.dead && _looserModifiers.dead;
    }
    // Equipment is not part of the grace; the held item's fastest multiplier is used, whatever the
    // player is doing with it.
    if (IEquipable* held = HeldEquipable()) now.equipment = held->FastestMoveSpeedMultiplier();
    Control::FirstPersonController* controller = firstPersonController();
    return _moveLimits.Of(controller ? controller->movementSettings() : Control::MovementSettings{}, now);
}

IEquipable* BaseNetworkPlayer::HeldEquipable() {
    if (!_equipmentManager) _equipmentManager = sceneObject().GetComponent<EquipmentManager>();
    Engine::SceneObject* held = _equipmentManager ? _equipmentManager->CurrentHoldingEquipment() : nullptr;
    if (held == nullptr) return nullptr;
    // The same object is not enough for a hit: the remembered component must still be there too,
    // or it is looked up again. An object without an IEquipable is therefore searched on every
    // call.
    if (_heldEquipment == held)
        if (IEquipable* known = _heldEquipable.get()) return known;
    IEquipable* found = held->GetComponent<IEquipable>();
    _heldEquipment = held;
    _heldEquipable = found;
    return found;
}

float BaseNetworkPlayer::MoveCheckGroundReach() {
    // These are the default settings, not those of this player's controller.
    const Control::MovementSettings settings;
    return settings.jumpHeight * 1.25f + settings.stepHeight + MoveCheckCore;
}

// True when the move cannot be allowed: the end touches a wall, static geometry lies between the
// two core points, or the player has risen with no ground within reach below.
bool BaseNetworkPlayer::ServerWayBlocked(Engine::Vector3 from, Engine::Vector3 to) {
    constexpr Engine::Vector3 Core{0, MoveCheckCore, 0};
    const Engine::Vector3 core = to + Core;
    // A line that starts inside geometry does not see it, so the end must be in the open.
    std::array<Engine::Collider*, 8> touching{};
    const int count = Engine::Physics::OverlapSphereNonAlloc(core, MoveCheckClearance, touching, Engine::LayerMask::DefaultRaycastLayers,
                                                             Engine::QueryTriggerInteraction::Ignore);
    // A collider without a rigidbody counts as part of the level. Those with one, such as other
    // bodies, do not block.
    for (int i = 0; i < count; ++i)
        if (!touching[static_cast<size_t>(i)]->attachedRigidbody()) return true;
    if (Engine::Physics::StaticGeometryBetween(from + Core, core)) return true;
    // Level and falling moves need no ground beneath them. The centimetre of tolerance lets a tiny
    // rise, from 0 to 0.005 say, pass as level.
    if (to.y <= from.y + 0.01f) return false;
    return !Engine::Physics::StaticGeometryBetween(core, core - Engine::Vector3{0, MoveCheckGroundReach(), 0});
}

void BaseNetworkPlayer::ServerTeleport(Engine::Vector3 position, Engine::Quaternion rotation) {
    if (!Netcode::ServerActiveOrWarn("BaseNetworkPlayer.ServerTeleport")) return;
    // The network transform, where there is one, has to do the move itself; setting the pose
    // directly is for bodies without it.
    if (auto* sync = sceneObject().GetComponent<Netcode::NetworkTransform>()) {
        sync->ServerTeleport(position, rotation);
    } else {
        transform().SetPosition(position);
        transform().SetRotation(rotation);
    }
}

// Respawns at the transform's present pose, so a new spawn point must be set beforehand. The
// status changes last, so whatever reacts to Live finds full health and the body in place.
void BaseNetworkPlayer::ServerRespawn() {
    if (!Netcode::ServerActiveOrWarn("BaseNetworkPlayer.ServerRespawn")) return;
    HP = FullHP;
    ServerTeleport(transform().position(), transform().rotation());
    ServerSetStatus(PlayerStatus::Live);
}

void BaseNetworkPlayer::ServerTakeControl() {
    if (!isServer()) {
        Engine::Log::Error("BaseNetworkPlayer.ServerTakeControl(). Only server can invoke this method. ", this);
        return;
    }
    Netcode::NetworkIdentity* identity = netIdentity();
    // The old owner must give up authority before the server's own connection, number 0, can take
    // it. If there is no such connection, the body stays without an owner.
    if (identity->connectionToClient()) identity->RemoveClientAuthority();
    Netcode::NetworkConnectionToClient* local = Netcode::NetworkSystem::Current().server().FindConnection(0);
    if (local) identity->AssignClientAuthority(local);
    ActiveAuthorizedControl();
}

void BaseNetworkPlayer::ServerShakeCamera(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                                          Engine::Vector3 posInfluence, Engine::Vector3 rotInfluence) {
    TargetShakeCamera(magnitude, roughness, fadeInTime, fadeOutTime, posInfluence, rotInfluence);
}

// ---- Calls ----

void BaseNetworkPlayer::CmdUploadName(std::string _playerName) { CmdUploadNameCall.Send(this, _playerName); }
void BaseNetworkPlayer::UserCode_CmdUploadName(std::string _playerName) {
    const double now = sceneObject().peer().time().unscaledTime;
    // The budget is charged first and for every attempt, so names refused for their text use it up
    // as well.
    std::optional<std::string> problem =
        nameBudget.Take(now) ? Backend::Api::DisplayNameProblem(_playerName) : "renamed faster than by hand";
    if (!problem) {
        PlayerName = _playerName;
        return;
    }
    ++refusedNames_;
    // At most one line a second is logged, while the count goes on rising; the next line shows the
    // total so far.
    if (now - lastNameRefusalLog_ < 1) return;
    lastNameRefusalLog_ = now;
    Engine::Log::Warning(sceneObject().name() + " - display name refused: " + *problem + " (" +
                         std::to_string(refusedNames_) + " refused)");
}

void BaseNetworkPlayer::TargetOnDamaged(float damage, Engine::Vector3 direction) {
    TargetOnDamagedCall.Send(this, damage, direction);
}

void BaseNetworkPlayer::UserCode_TargetOnDamaged(float damage, Engine::Vector3 direction) {
    // The owning peer may also hold bodies that are not its local player, as after
    // ServerTakeControl; those show no indicator but still raise the event. Damage of 25 gives a
    // strength of 0.25.
    if (isLocalPlayer())
        if (DamageIndicator* indicator = DamageIndicator::Singleton())
            indicator->VisualizeAttackDirection(direction, damage / 100.f, false);
    if (!OnDamagedEventHandlers.empty()) OnDamagedEventHandlers.Invoke(damage, direction);
}

void BaseNetworkPlayer::TargetShakeCamera(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                                          Engine::Vector3 posInfluence, Engine::Vector3 rotInfluence) {
    TargetShakeCameraCall.Send(this, magnitude, roughness, fadeInTime, fadeOutTime, posInfluence, rotInfluence);
}

void BaseNetworkPlayer::UserCode_TargetShakeCamera(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                                                   Engine::Vector3 posInfluence, Engine::Vector3 rotInfluence) {
    if (isLocalPlayer() && shakeCamera) shakeCamera(magnitude, roughness, fadeInTime, fadeOutTime, posInfluence, rotInfluence);
}

// ---- Hooks ----

void BaseNetworkPlayer::OnHPUpdated(const float&, const float& newValue) {
    if (!isLocalPlayer()) return;
    PlayerStatusUI* panel = PlayerStatusUI::Singleton();
    if (!panel) return;
    panel->UpdateHPValue(PlayerStatusUI::ShownHealth(newValue));
    panel->UpdateHPUI();
}

void BaseNetworkPlayer::OnPlayerStatusUpdated(const PlayerStatus& oldStatus, const PlayerStatus& newStatus) {
    // An exception from a subscriber stops here, so the body still goes through its own change to
    // dead or alive below.
    try {
        PlayerStatusChangeEventHandlers.Invoke(oldStatus, newStatus);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("PlayerStatusChangeEventHandlers: ") + e.what(), this);
    }
    if (newStatus == PlayerStatus::Death) {
        Engine::Vector3 velocity;
        // Read before the body turns kinematic, because the death effect and the ragdoll both
        // carry on with this velocity.
        if (auto* tracker = sceneObject().GetComponent<VelocityTracker>()) velocity = tracker->velocity;
        if (IsController()) SetBodyKinematic(true);
        if (isLocalPlayer()) {
            if (PlayerCamera) PlayerCamera->SetEnabled(false);
            if (WeaponCamera) WeaponCamera->SetEnabled(false);
            if (defaultFirstPersonDeathEffect) defaultFirstPersonDeathEffect->Enable(velocity);
        }
        // The capsule goes off before the bones become physical, or they would start out inside it
        // and be pushed apart. Revival runs the other way round: ragdoll off first, then capsule
        // on.
        SetCapsuleEnabled(false);
        if (character && character->Ragdoll) character->Ragdoll->EnableRagdoll(velocity);
    } else if (newStatus == PlayerStatus::Live) {
        if (IsController()) SetBodyKinematic(false);
        if (isLocalPlayer()) {
            if (defaultFirstPersonDeathEffect) defaultFirstPersonDeathEffect->Disable();
            if (PlayerCamera) PlayerCamera->SetEnabled(true);
            if (WeaponCamera) WeaponCamera->SetEnabled(true);
        }
        if (character && character->Ragdoll) character->Ragdoll->DisableRagdoll();
        SetCapsuleEnabled(true);
    }
}

void BaseNetworkPlayer::OnIsControlLockedByServerUpdated(const bool&, const bool& newValue) {
    // The three hooks from here on copy a synchronised value into the controller, which does not
    // read it from this class. Without a controller the value is dropped.
    if (auto* c = firstPersonController()) c->SetIsInputLockByServer(newValue);
}

void BaseNetworkPlayer::OnServerSpeedDebuffChanged(const float&, const float& newValue) {
    if (auto* c = firstPersonController()) c->ServerSpeedDebuffMultiplier = newValue;
}

void BaseNetworkPlayer::OnServerLockRunChanged(const bool&, const bool& newValue) {
    if (auto* c = firstPersonController()) c->IsRunLockByServer = newValue;
}

// ---- Audiences ----

void BaseNetworkPlayer::ActiveLocalPlayerControl() {
    Utilities::LogUtilities::Log(sceneObject(), "BaseNetworkPlayer.ActiveLocalPlayerControl()");
    sceneObject().SetName(sceneObject().name() + " (Local Player)");
    ActiveAuthorizedControl();
    for (auto& c : localPlayerControlComponents)
        if (c) c->SetEnabled(true);
    if (character && character->MeshRenderer)
        Utilities::LayerUtilities::ChangeLayerIncludingAllChildren(character->MeshRenderer->transform(),
                                                                   LocalPlayerCharacterLayerName);
    Engine::SceneObject* controllerObject = sceneObject().peer().scene().FindWithTag(Control::GameControllerManager::Tag);
    auto* manager = controllerObject ? controllerObject->GetComponent<Control::GameControllerManager>() : nullptr;
    if (manager) {
        manager->SetFirstPersonController(firstPersonController());
    } else {
        Utilities::LogUtilities::LogWarning(
            sceneObject(), "Unable to find game controller for local player @ BaseNetworkPlayer.ActiveLocalPlayerControl()");
    }
}

// Shared by the local player and by bodies the server takes over, so anything meant for the human
// player alone belongs in ActiveLocalPlayerControl.
void BaseNetworkPlayer::ActiveAuthorizedControl() {
    for (auto& c : localControlComponents)
        if (c) c->SetEnabled(true);
    SetBodyKinematic(false);
}

void BaseNetworkPlayer::SetBodyKinematic(bool kinematic) {
    auto* body = sceneObject().GetComponent<Engine::Rigidbody>();
    if (!body) return;
    // A kinematic body moved by a teleport (a respawn) carries the jump as velocity: drop it, so the
    // player starts standing where it was put instead of being flung on.
    const bool wasKinematic = body->isKinematic();
    body->SetKinematic(kinematic);
    if (wasKinematic && !kinematic) body->SetVelocity(Engine::Vector3::zero());
}

void BaseNetworkPlayer::SetCapsuleEnabled(bool enabled) {
    if (auto* capsule = sceneObject().GetComponent<Engine::CapsuleCollider>()) capsule->SetEnabled(enabled);
}

void BaseNetworkPlayer::OnStartServer() {
    auto* conn = connectionToClient();
    // Gives for example "Player [connection(3)]", or empty brackets when no client owns the body.
    sceneObject().SetName(sceneObject().name() + " [" +
                         (conn ? "connection(" + std::to_string(conn->connectionId) + ")" : std::string()) + "]");
}

void BaseNetworkPlayer::OnStartLocalPlayer() {
    Engine::Log::Info("BaseNetworkPlayer.OnStartLocalPlayer()", this);
    ActiveLocalPlayerControl();
    // No account signed in: the server names the player.
    if (!Account::AccountManager::DisplayName().empty()) CmdUploadName(Account::AccountManager::DisplayName());
}

void BaseNetworkPlayer::OnStopAuthority() { Utilities::LogUtilities::Log(sceneObject(), "BaseNetworkPlayer.OnStopAuthority()"); }

// Only a host keeps the list. The manager is remembered so that OnStopServer leaves the same list
// that was joined here.
void BaseNetworkPlayer::Start() {
    if (!HostMode()) return;
    if (auto* list = ReqHandlersCenter::Find<IPlayerListManager>()) {
        playerListManager = list;
        list->AddPlayer(netIdentity());
    }
}

// The list is left while the net id is still known: destruction comes after the server forgets it.
void BaseNetworkPlayer::OnStopServer() {
    if (HostMode() && playerListManager && netId() != 0) playerListManager->RemovePlayer(netIdentity());
    // Cleared so that a second stop does not remove the player again.
    playerListManager = nullptr;
}

void BaseNetworkPlayer::Update() {
    // Run each frame to catch modifiers that changed without a call to NoteMovementTightening, so
    // their grace starts close to the change.
    if (isServer()) NoteMovementTightening();
}

}  // namespace Korvane::Tessary
