#pragma once
// A zombie of Zombie Survival: a networked object that walks the navigation mesh toward its target player,
// attacks at close range (damage and a slow-down, decided on the server), and after death lies for a while
// before it is destroyed. The server picks the target; every peer walks the zombie toward the synchronised
// target itself and is corrected by the server's periodically synchronised position.
//
// Synchronised, in order (dirty bits 1, 2, 4, 8, 16):
//   state int32 | ChasingTarget uint32 net id (0: none) | AttackDistance float | AttackFrequency float |
//   LatestPosition 3 floats
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane::Engine {
class Animator;
class Collider;
class NavMeshAgent;
}  // namespace Korvane::Engine
namespace Korvane::Tessary {
class BaseNetworkPlayer;
class IZombieAttackEventHandler;
}  // namespace Korvane::Tessary

namespace Korvane {

enum class ZombieState : std::int32_t { Live = 0, Death = 1 };
enum class ZombieType : std::int32_t { Normal = 0, Boss = 1 };

// Which kind of zombie a template makes.
class ZombieTypeTag : public Engine::Component {
public:
    ZombieType zombieType = ZombieType::Normal;
};

}  // namespace Korvane

namespace Korvane::Netcode {
template <>
struct NetTraits<ZombieState> {
    static void Write(NetworkWriter& w, const ZombieState& v) { w.WriteInt32(static_cast<std::int32_t>(v)); }
    static ZombieState Read(NetworkReader& r) {
        const std::int32_t v = r.ReadInt32();
        if (v != 0 && v != 1) {
            r.Fail("unknown zombie state " + std::to_string(v));
            return ZombieState::Live;
        }
        return static_cast<ZombieState>(v);
    }
};
}  // namespace Korvane::Netcode

namespace Korvane {

class Zombie : public Netcode::NetworkBehaviour {
public:
    using State = ZombieState;
    enum class AnimationState : int { Idle = 1, Walk = 2, Attack = 3, Death = 4 };
    static constexpr int colliderCahceSize = 50;

    // Zombie objects alive on this peer, the dead ones not yet destroyed included.
    static int& Count();

    Tessary::IZombieAttackEventHandler* attackEventHandler = nullptr;  // server side
    float HP = 100;                        // server side only
    float SelfDestroyAfterDeathTime = 10;  // seconds
    // What an update reads comes first, around the synchronised values it reads (whose order is the wire
    // format): fifty zombies a frame each wait on every line of theirs it touches.
    Netcode::SyncVar<State> state{this, State::Live, &Zombie::OnStateUpdated};
    AnimationState LatestState = AnimationState::Idle;
    float lastAttackTime = Engine::Mathf::MostNegative;
    float NavigationUpdateRate = 0.1f;  // seconds
    float NextNAvigationUpdate = Engine::Mathf::MostNegative;
    Engine::Ref<Tessary::BaseNetworkPlayer> ChasingTargetBasePlayer;

private:
    Engine::Ref<Engine::NavMeshAgent> agent_;

public:
    Netcode::SyncVar<Engine::Ref<Netcode::NetworkIdentity>> ChasingTarget{this, nullptr, &Zombie::OnChasingTargetUpdated};
    Netcode::SyncVar<float> AttackDistance{this, 1.f};   // metres
    Netcode::SyncVar<float> AttackFrequency{this, 1.f};  // seconds between attacks
    Netcode::SyncVar<Engine::Vector3> LatestPosition{this, Engine::Vector3{}, &Zombie::OnLatestPositionUpdated};
    std::vector<Engine::Ref<Engine::Collider>> bodyParts;  // hit colliders, switched off at death
    Engine::Ref<Engine::Animator> animator;
    float MinimalSearchTimeGap = 0.5f;  // seconds
    float overlapRadius = 50;           // metres
    float CheckForNewTargetWhileChasingInterval = 10;  // seconds
    float lastCheckTime = Engine::Mathf::MostNegative;
    int overlapLayerMask = ~0;  // layers searched for players
    float lastSearchTime = Engine::Mathf::MostNegative;
    float Damage = 10;            // health taken per attack
    float SpeedDebuff = 0.5f;     // speed factor imposed on the victim
    float SpeedDebuffDuration = 0.8f;  // seconds
    float TeleportThreshold = 1.5f;  // metres

    // ---- Server side ----
    void ServerKill();
    void SearchTarget();

    void SetAnimationState(AnimationState animationState);

    // ---- Hooks ----
    void OnStateUpdated(const State& oldState, const State& newState);
    void OnChasingTargetUpdated(const Engine::Ref<Netcode::NetworkIdentity>& oldTarget,
                                const Engine::Ref<Netcode::NetworkIdentity>& newTarget);
    void OnLatestPositionUpdated(const Engine::Vector3& oldPosition, const Engine::Vector3& newPosition);

    void Awake() override;
    void Start() override;
    void OnStartServer() override;
    void Update() override;
    void OnDestroy() override;

    Engine::NavMeshAgent* agent() const { return agent_.get(); }

private:
    Engine::Routine SelfDestroy();
    void Attack(Tessary::BaseNetworkPlayer& target);
    bool counted_ = false;

public:
    // The target search's scratch, last: an update reads none of it, and before the fields it reads it
    // would put them four hundred bytes apart.
    std::array<Engine::Collider*, colliderCahceSize> collidersInRange{};
};

// A test helper on a zombie: sets its target and kills it from the server.
class ZombieTest : public Engine::Component {
public:
    void SetTarget(Netcode::NetworkIdentity* identity);
    void Kill();
};

}  // namespace Korvane
