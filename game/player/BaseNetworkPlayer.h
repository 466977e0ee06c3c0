#pragma once
// The networked player: health, life status, name, control lock and movement debuffs, decided by the
// server and synchronised to every peer. It wires the object for three audiences: the owning client (the
// local player: control components, camera, input device, first-person effects), the controlling peer
// (owner, or the host for a bot: the physics body) and everybody else (the third-person body only).
//
// Synchronised, in order (dirty bits 1, 2, 4, 8, 16, 32):
//   PlayerName string | HP float | playerStatus int32 | IsControlLockedByServer bool |
//   ServerSpeedDebuffMultiplier float | ServerLockRun bool
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "game/control/MovementLimits.h"
#include "game/player/PlayerStatus.h"
#include "netcode/MoveCheck.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/RateBudget.h"

namespace Korvane::Engine {
class Camera;
}

namespace Korvane::Netcode {
// Unknown statuses make the message bad instead of reaching the hooks.
template <>
struct NetTraits<Tessary::PlayerStatus> {
    static void Write(NetworkWriter& w, const Tessary::PlayerStatus& v) { w.WriteInt32(static_cast<std::int32_t>(v)); }
    static Tessary::PlayerStatus Read(NetworkReader& r) {
        const std::int32_t v = r.ReadInt32();
        if (v != 0 && v != 1) {
            r.Fail("unknown player status " + std::to_string(v));
            return Tessary::PlayerStatus::Live;
        }
        return static_cast<Tessary::PlayerStatus>(v);
    }
};
}  // namespace Korvane::Netcode

namespace Korvane::Tessary {

namespace Control {
class FirstPersonController;
}
class Character;
class IPlayerListManager;
class DefaultFirstPersonDeathEffect;
class EquipmentManager;
class IEquipable;

class BaseNetworkPlayer : public Netcode::NetworkBehaviour {
public:
    // From a player's origin to its body centre: the point bots, explosions and spawners test or aim at.
    static constexpr Engine::Vector3 PlayerCenterOffset{0, 1, 0};
    static constexpr const char* LocalPlayerCharacterLayerName = "LocalPlayerCharacter";
    static constexpr float FullHP = 100;
    // Seconds a tightened debuff, run lock, control lock or death waits before the move check holds the
    // owner to it: the owner keeps its old speed until the change reaches it, and its body slows down.
    static constexpr float MoveLimitsGrace = 1;

    Netcode::SyncVar<std::string> PlayerName{this};
    Engine::Ref<Engine::Camera> PlayerCamera;
    // Also switched off while dead: the first-person weapons are drawn by it.
    Engine::Ref<Engine::Camera> WeaponCamera;
    Engine::Ref<IPlayerListManager> playerListManager;
    // Run wherever the object is controlled; disabled in the template.
    std::vector<Engine::Ref<Engine::Component>> localControlComponents;
    // Run only on the owning client; disabled in the template.
    std::vector<Engine::Ref<Engine::Component>> localPlayerControlComponents;
    Engine::Ref<Character> character;
    Netcode::SyncVar<float> HP{this, FullHP, &BaseNetworkPlayer::OnHPUpdated};
    Netcode::SyncVar<PlayerStatus> playerStatus{this, PlayerStatus::Live, &BaseNetworkPlayer::OnPlayerStatusUpdated};
    // Raised on the controlling peer when the server reports damage (damage, direction to the source).
    Engine::Event<float, Engine::Vector3> OnDamagedEventHandlers;
    // Raised on every peer when the status changes (old, new).
    Engine::Event<PlayerStatus, PlayerStatus> PlayerStatusChangeEventHandlers;
    Engine::Ref<DefaultFirstPersonDeathEffect> defaultFirstPersonDeathEffect;
    Netcode::SyncVar<bool> IsControlLockedByServer{this, false, &BaseNetworkPlayer::OnIsControlLockedByServerUpdated};
    Netcode::SyncVar<float> ServerSpeedDebuffMultiplier{this, 1.f, &BaseNetworkPlayer::OnServerSpeedDebuffChanged};
    Netcode::SyncVar<bool> ServerLockRun{this, false, &BaseNetworkPlayer::OnServerLockRunChanged};
    // The camera-shake facility of the first-person camera: magnitude, roughness, fade-in and fade-out
    // seconds, position and rotation influence. Set by the template.
    std::function<void(float, float, float, float, Engine::Vector3, Engine::Vector3)> shakeCamera;
    float currentDebuffEndTime = Engine::Mathf::MostNegative;  // server side, game seconds
    Engine::RoutineHandle DebuffCor;                          // server side

    // This peer has authority over the object (the owner; the host for a bot).
    bool IsController() const { return isOwned(); }
    bool IsControlByLocalPlayer() const { return isLocalPlayer(); }
    bool ShowFirstPersonVisualEffect() const { return isLocalPlayer(); }
    bool ShowThirdPersonVisualEffecrt() const { return !ShowFirstPersonVisualEffect(); }
    Control::FirstPersonController* firstPersonController();

    // ---- Server side ----
    void ServerSetStatus(PlayerStatus status);
    // Server side: how many times the player has died, so what is allowed once a life can be told apart.
    std::uint32_t serverDeathCount() const { return serverDeaths_; }
    // Reports damage to the owner; health is changed by the caller.
    void ServerOnPlayerDamaged(float damage, Engine::Vector3 direction);
    // `debuff`: speed factor to impose; `duration`: seconds.
    void ServerAddSpeedDebuff(float debuff, float duration, bool DisableRun);
    // Full health and alive again where it stands; the body's position is the server's, through its teleport.
    void ServerRespawn();
    // Moves the body and its owner's copy there (spawns, respawns, any server-side move).
    void ServerTeleport(Engine::Vector3 position, Engine::Quaternion rotation);
    // How fast the owner may move the body now: the controller's limits under the server's own state
    // (death, control lock, debuff, run lock), with the held equipment's fastest speed factor.
    Netcode::MoveLimits ServerMoveLimits();
    // Whether a move between two positions of the body is impossible in the level's static geometry:
    // its core (half a unit above the feet, inside the body standing or crouched) ends inside geometry
    // or passes through a wall on the way, or it rises to where no ground lies within a jump below it
    // (flying, climbing over a wall).
    static bool ServerWayBlocked(Engine::Vector3 from, Engine::Vector3 to);
    static constexpr float MoveCheckCore = 0.5f;        // height of the core above the feet
    static constexpr float MoveCheckClearance = 0.1f;   // radius of the open space the core must end in
    // How far below a risen core the ground must lie.
    static float MoveCheckGroundReach();
    // Makes the host's own client control this object (bots).
    void ServerTakeControl();
    void ServerShakeCamera(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                           Engine::Vector3 posInfluence, Engine::Vector3 rotInfluence);

    // Server side: uploaded names must pass the back-end's display-name rule, at a hand's pace.
    Netcode::RateBudget nameBudget{1, 3};
    std::uint64_t refusedNameCount() const { return refusedNames_; }

    // ---- Network calls (reliable) ----
    void CmdUploadName(std::string _playerName);
    void TargetOnDamaged(float damage, Engine::Vector3 direction);
    void TargetShakeCamera(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                           Engine::Vector3 posInfluence, Engine::Vector3 rotInfluence);
    void UserCode_CmdUploadName(std::string _playerName);
    void UserCode_TargetOnDamaged(float damage, Engine::Vector3 direction);
    void UserCode_TargetShakeCamera(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                                    Engine::Vector3 posInfluence, Engine::Vector3 rotInfluence);

    // ---- Hooks ----
    void OnHPUpdated(const float& oldValue, const float& newValue);
    void OnPlayerStatusUpdated(const PlayerStatus& oldStatus, const PlayerStatus& newStatus);
    void OnIsControlLockedByServerUpdated(const bool& oldValue, const bool& newValue);
    void OnServerSpeedDebuffChanged(const float& oldValue, const float& newValue);
    void OnServerLockRunChanged(const bool& oldValue, const bool& newValue);

    void ActiveLocalPlayerControl();
    void ActiveAuthorizedControl();

    void OnStartServer() override;
    void OnStartLocalPlayer() override;
    void OnStopAuthority() override;
    void Start() override;
    void OnStopServer() override;
    // Server side: notes a tightening of the server's state the frame it happens, however it was made.
    void Update() override;

private:
    void SetBodyKinematic(bool kinematic);
    void SetCapsuleEnabled(bool enabled);
    Engine::Routine SpeedDebuff(float debuff, float duration, bool DisableRun);
    // Server side: the modifiers the server imposes now, and those before the last tightening, which the
    // move check allows until the time given.
    Control::MovementModifiers ServerImposedModifiers() const;
    void NoteMovementTightening();
    Control::MovementModifiers _imposedModifiers;
    Control::MovementModifiers _looserModifiers;
    float _looserModifiersUntil = Engine::Mathf::MostNegative;
    Control::MovementLimitsCache _moveLimits;  // ServerMoveLimits'
    Engine::Ref<Control::FirstPersonController> _firstPersonController;
    // Server side: the item in hand; the move check asks on every move, so the lookup is kept while the
    // same object stays in hand.
    IEquipable* HeldEquipable();
    Engine::Ref<EquipmentManager> _equipmentManager;
    Engine::Ref<Engine::SceneObject> _heldEquipment;
    Engine::Ref<IEquipable> _heldEquipable;
    std::uint64_t refusedNames_ = 0;
    std::uint32_t serverDeaths_ = 0;
    double lastNameRefusalLog_ = -1e9;
};

}  // namespace Korvane::Tessary
