/*
 * Runs a zombie from spawn to removal. On the server a sphere search picks the nearest player, and
 * the frame update turns that target into walking, attacks and further searches; clients run the
 * same update on the synchronised target but leave out searches, damage and position writes.
 * Killing only changes the synchronised state: its hook shuts down movement, colliders and
 * animation, and a routine removes the object later. Start and OnDestroy keep a count of zombies
 * per peer.
 */
#include "game/modes/Zombie.h"

#include <exception>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/damage/IZombieAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Vector3;
using Netcode::NetworkIdentity;
using Tessary::BaseNetworkPlayer;

namespace {
struct ZombieStatics {
    int count = 0;
};
}  // namespace

// Uses the peer that is current at the call, while Start and OnDestroy go through the peer that
// owns the object.
int& Zombie::Count() { return Engine::Peer::Current().Statics<ZombieStatics>().count; }

void Zombie::Awake() {
    agent_ = sceneObject().GetComponent<Engine::NavMeshAgent>();
    if (!animator) animator = sceneObject().GetComponentInChildren<Engine::Animator>();
}

void Zombie::Start() {
    ++sceneObject().peer().Statics<ZombieStatics>().count;
    // Remembers that Start ran, so an object destroyed before its Start does not lower a count it
    // never raised.
    counted_ = true;
}

void Zombie::OnDestroy() {
    if (counted_) --sceneObject().peer().Statics<ZombieStatics>().count;
    counted_ = false;
}

void Zombie::OnStartServer() {
    // The synchronised position begins as the zero vector, so the spawn position is written before
    // the first periodic update.
    LatestPosition = transform().position();
    SearchTarget();
    try {
        attackEventHandler = Tessary::ReqHandlersCenter::Find<Tessary::IZombieAttackEventHandler>();
        Engine::Log::Info(std::string("Zombie.OnStartServer(): zombie attack handler ") +
                              (attackEventHandler ? "found" : "missing"),
                          this);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Zombie.OnStartServer(): ") + e.what(), this);
    }
}

void Zombie::SetAnimationState(AnimationState animationState) {
    // Only a change reaches the animator; LatestState starts as Idle, so a first request for Idle
    // sets nothing.
    if (animationState == LatestState) return;
    LatestState = animationState;
    if (animator) animator->SetInteger("State", static_cast<int>(animationState));
}

// ---- Server side ----

void Zombie::SearchTarget() {
    if (!Netcode::ServerActiveOrWarn("Zombie.SearchTarget")) return;
    const float now = Engine::Time::time();
    // Update may ask every frame. After a search at 10.0 s, calls before 10.5 s return here and
    // leave the target as it was.
    if (now < lastSearchTime + MinimalSearchTimeGap) return;
    lastSearchTime = now;
    const Vector3 here = transform().position();
    // Only the first `found` entries belong to this search; later ones may be left from an earlier
    // search and must not be read.
    const int found = Engine::Physics::OverlapSphereNonAlloc(here, overlapRadius, collidersInRange, overlapLayerMask,
                                                             Engine::QueryTriggerInteraction::Ignore);
    BaseNetworkPlayer* nearest = nullptr;
    float nearestDistance = Engine::Mathf::Infinity;
    for (int i = 0; i < found; ++i) {
        auto* player = collidersInRange[static_cast<std::size_t>(i)]->sceneObject().GetComponent<BaseNetworkPlayer>();
        if (!player) continue;
        const float d = Vector3::Distance(here, player->transform().position());
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = player;
        }
    }
    // The server's Update reads the player reference, while the synchronised identity lets clients
    // find the same player. When nobody is in range both become null, so a search can also drop a
    // target.
    ChasingTargetBasePlayer = nearest;
    ChasingTarget = nearest ? Engine::Ref<NetworkIdentity>(nearest->sceneObject().GetComponent<NetworkIdentity>())
                            : Engine::Ref<NetworkIdentity>();
}

void Zombie::ServerKill() {
    if (!Netcode::ServerActiveOrWarn("Zombie.ServerKill")) return;
    // A second kill must not start a second removal routine.
    if (state.value() == State::Death) return;
    state = State::Death;
    StartRoutine(SelfDestroy());
}

Engine::Routine Zombie::SelfDestroy() {
    co_await Engine::Wait::Seconds(SelfDestroyAfterDeathTime);
    Netcode::NetworkSystem::Of(sceneObject().peer()).server().Destroy(&sceneObject());
}

// ---- Every frame, on the server and on every client ----

void Zombie::Update() {
    // Without this a dead zombie would fall through to Idle or Walk and overwrite the death
    // animation.
    if (state.value() == State::Death) return;
    const bool server = isServer();
    BaseNetworkPlayer* target = ChasingTargetBasePlayer.get();
    if (!target) {
        SetAnimationState(AnimationState::Idle);
        if (server) SearchTarget();
        return;
    }
    const float now = Engine::Time::time();
    if (target->playerStatus.value() == Tessary::PlayerStatus::Live) {
        if (Vector3::Distance(transform().position(), target->transform().position()) < AttackDistance.value()) {
            if (agent_) agent_->SetStopped(true);
            // With a value of 1, an attack at 5.0 s allows the next one just after 6.0 s. Clients
            // keep this timer too, but only for the animation.
            if (now > lastAttackTime + AttackFrequency.value()) {
                lastAttackTime = now;
                SetAnimationState(AnimationState::Attack);
                if (server) Attack(*target);
            }
        } else {
            if (agent_) agent_->SetStopped(false);
            SetAnimationState(AnimationState::Walk);
        }
    }
    if (now > NextNAvigationUpdate) {
        NextNAvigationUpdate = now + NavigationUpdateRate;
        // The attack above may have ended the game and destroyed nothing, but look the target up again.
        if (BaseNetworkPlayer* still = ChasingTargetBasePlayer.get()) {
            if (agent_ && agent_->enabled()) agent_->SetDestination(still->transform().position());
            if (server) {
                LatestPosition = transform().position();
                // If both searches fall due in one pass, the second one returns at once because of
                // the minimal search gap.
                if (still->playerStatus.value() != Tessary::PlayerStatus::Live) SearchTarget();
                if (now > lastCheckTime + CheckForNewTargetWhileChasingInterval) {
                    lastCheckTime = now;
                    SearchTarget();
                }
            }
        }
    }
}

void Zombie::Attack(BaseNetworkPlayer& target) {
    target.ServerOnPlayerDamaged(Damage, transform().position() - target.transform().position());
    target.ServerAddSpeedDebuff(SpeedDebuff, SpeedDebuffDuration, true);
    // A player with 10 health hit for 10 is left with 0, which already counts as killed.
    target.HP = target.HP.value() - Damage;
    if (target.HP.value() <= 0 && attackEventHandler) attackEventHandler->ServerOnPlayerKilled(&target);
}

// ---- Hooks ----

void Zombie::OnChasingTargetUpdated(const Engine::Ref<NetworkIdentity>&, const Engine::Ref<NetworkIdentity>& newTarget) {
    if (NetworkIdentity* identity = newTarget.get()) {
        if (agent_ && agent_->enabled()) agent_->SetDestination(identity->transform().position());
        // Clients receive only the identity, so the player component that Update works with is
        // looked up here.
        ChasingTargetBasePlayer = identity->sceneObject().GetComponent<BaseNetworkPlayer>();
    } else {
        ChasingTargetBasePlayer = nullptr;
    }
}

void Zombie::OnLatestPositionUpdated(const Vector3&, const Vector3& newPosition) {
    if (isServer()) return;  // the server's own position is the one sent
    // Each peer finds its own path, so small differences are normal: 1.2 m off is left alone, 2 m
    // off is corrected by a jump.
    if (Vector3::Distance(transform().position(), newPosition) <= TeleportThreshold) return;
    if (agent_ && agent_->enabled()) agent_->Warp(newPosition);
    else transform().SetPosition(newPosition);
    NextNAvigationUpdate = Engine::Time::time() + NavigationUpdateRate;
}

void Zombie::OnStateUpdated(const State&, const State& newState) {
    if (newState != State::Death) return;
    SetAnimationState(AnimationState::Death);
    if (agent_) {
        agent_->SetStopped(true);
        agent_->SetEnabled(false);
    }
    // The body lies around until SelfDestroy removes it, so its colliders go off now.
    if (auto* own = sceneObject().GetComponent<Engine::Collider>()) own->SetEnabled(false);
    for (auto& part : bodyParts)
        if (part) part->SetEnabled(false);
}

// ---- Test helper ----

void ZombieTest::SetTarget(NetworkIdentity* identity) {
    if (!Netcode::ServerActiveOrWarn("ZombieTest.SetTarget")) return;
    if (auto* zombie = sceneObject().GetComponent<Zombie>()) {
        zombie->ChasingTarget = Engine::Ref<NetworkIdentity>(identity);
        // Both fields are set together, as in SearchTarget; a later periodic search may replace
        // this target.
        zombie->ChasingTargetBasePlayer = identity ? identity->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    }
}

void ZombieTest::Kill() {
    if (!Netcode::ServerActiveOrWarn("ZombieTest.Kill")) return;
    if (auto* zombie = sceneObject().GetComponent<Zombie>()) zombie->ServerKill();
}

}  // namespace Korvane
