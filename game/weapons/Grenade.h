#pragma once
// The hand grenade. `Grenade` is the held item: on the controlling instance, holding the fire input pulls
// the pin and releasing it (after PullPingTime) throws — a relayed action that only the host turns into a
// `GrenadeInstance`. The host counts and paces the throws it accepts, whatever a client sends.
// `GrenadeInstance` is the thrown grenade: a networked physics body that explodes on the server after its
// fuse, damages what it sees within its radius, and shows the blast on every peer (RpcExplode, reliable,
// no arguments).
#include <array>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector.h"
#include "engine/ui/Graphic.h"
#include "game/player/DamageType.h"
#include "game/player/IEquipable.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane::Engine {
class Animator;
class AudioClip;
class AudioSource;
class Collider;
class ParticleSystem;
class SceneObject;
class Transform;
}  // namespace Korvane::Engine
namespace Korvane::Tessary {
class BaseNetworkPlayer;
class EquipmentRemoteActions;
class IAttackEventHandler;
namespace Control {
class FirstPersonController;
}
}  // namespace Korvane::Tessary

namespace Korvane {

class Grenade : public Engine::Component, public Tessary::IEquipable {
public:
    Engine::Ui::Sprite Icon;
    Engine::Ref<Tessary::BaseNetworkPlayer> basePlayer;
    Tessary::Control::FirstPersonController* controller = nullptr;  // controlling instance only
    Engine::Ref<Tessary::EquipmentRemoteActions> remoteActions;
    Engine::Transform* camTransform = nullptr;
    Engine::Ref<Engine::Animator> grenadeAnimator;  // first-person throw: triggers "PullPing", "ThrowGrenade", "Idle"
    Engine::Ref<Engine::SceneObject> OnHandGrenade;  // the grenade seen in the hand
    int FullGrenadeCount = 3;
    std::string GrenadeTemplate;         // the thrown grenade (with GrenadeInstance)
    float GrenadeSpawnDistance = 1;      // metres in front of the camera
    float GrenadeThrowForce = 15;        // impulse, N·s
    bool lastIsTriggerPulledState = false;
    float PullPingTime = 1;              // seconds the pin must be held
    float startPullPingTime = 0;
    float ThrowInterval = 3.5f;          // seconds of cool-down after a throw
    float ReadyThrowTime = 0;

    // Server side: how far a throw's start may be from the thrower's camera, metres, and how much earlier
    // than ThrowInterval a throw may arrive (network jitter), seconds.
    float ServerSpawnDistanceTolerance = 1;
    float ServerThrowIntervalTolerance = 0.25f;

    int GrenadeCount() const { return grenadeCount; }
    void SetGrenadeCount(int count);

    void Initialize(Engine::SceneObject& player) override;
    void Hold() override;
    void UnHold() override;
    void Refill() override;
    void CustomAction_Reliable() override;
    void CustomAction5_Reliable(Engine::Vector3 p1, Engine::Vector3 p2) override;
    bool ServerAcceptsCustomAction5(Engine::Vector3 p1, Engine::Vector3 p2) override;

    void OnEnterIdle();
    void UpdateFPStatusUI();

    void Awake() override;
    void Update() override;

    // Throws the server accepted from this item's player (and the ones it refused).
    int serverAcceptedThrows() const { return _serverAccepted; }
    int serverRefusedThrows() const { return _serverRefused; }

private:
    bool IsController() const;
    bool IsLocal() const;
    int grenadeCount = 3;
    // Server side.
    int _serverGrenadesLeft = 3;
    float _serverLastThrow = Engine::Mathf::MostNegative;
    int _serverAccepted = 0, _serverRefused = 0;
};

class GrenadeInstance : public Netcode::NetworkBehaviour {
public:
    static constexpr int OverlapBufferSize = 64;

    Engine::Ref<Netcode::NetworkIdentity> owner;  // the thrower, host only
    float ExplosionTime = 5;             // seconds from the start on the server
    float radius = 10;                   // metres
    float Damage = 80;
    float DestroyTimeAfterExploded = 5;  // seconds
    Tessary::DamageType damageType = Tessary::DamageType::HEGrenade;
    Tessary::IAttackEventHandler* attackEventHandler = nullptr;
    int layerMask = ~0;
    int coverTestLayerMask = ~0;
    Engine::Ref<Engine::ParticleSystem> explosion;
    Engine::Ref<Engine::SceneObject> GrenadeRenderer;
    std::shared_ptr<Engine::AudioClip> explosionSoundEffect;

    void RpcExplode();
    void UserCode_RpcExplode();

    bool exploded() const { return _exploded; }

    void OnStartServer() override;
    void OnStartClient() override;

private:
    Engine::Routine Fuse();
    std::array<Engine::Collider*, OverlapBufferSize> _overlaps{};
    bool _exploded = false;
};

// Relays the first-person animation's return to idle to the held grenade.
class GrenadeAnimatorEvent : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> EventRelayTarget;
    void Awake() override;
};

}  // namespace Korvane
