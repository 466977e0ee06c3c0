/*
 * Carries a throw from the fire input to the blast. Update turns the press and release of the
 * trigger into a start point and an impulse and sends them off; ServerAcceptsCustomAction5 judges
 * the throw and charges for it, and CustomAction5_Reliable spawns the body without checking again,
 * so acceptance has to come first. From there the thrown grenade runs on its own fuse. The count
 * shown to the player and the count the server enforces are separate fields, and Initialize and
 * Refill must keep them in step.
 */
#include "game/weapons/Grenade.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "game/control/FirstPersonController.h"
#include "game/hud/PlayerStatusUI.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/weapons/ExplosionDamage.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Vector3;
using Netcode::Channel;
using Netcode::Remote;
using Netcode::RemoteCallKind;

namespace {
const Remote<&GrenadeInstance::UserCode_RpcExplode> RpcExplodeCall{"GrenadeInstance.RpcExplode",
                                                                   RemoteCallKind::ClientRpc, Channel::Reliable};

bool IsHostPeer() { return Netcode::NetworkSystem::Current().mode() == Netcode::NetworkMode::Host; }
}  // namespace

// ---- Grenade: the held item ----

bool Grenade::IsController() const { return basePlayer && basePlayer->IsController(); }
// Decides who sees the HUD, while IsController decides who gives input and has the item switched
// on; the two need not agree.
bool Grenade::IsLocal() const { return basePlayer && basePlayer->ShowFirstPersonVisualEffect(); }

void Grenade::Awake() {
    // The message comes by name from GrenadeAnimatorEvent, so both strings must stay the same.
    OnMessage("OnEnterIdle", [this] { OnEnterIdle(); });
}

void Grenade::SetGrenadeCount(int count) {
    grenadeCount = count;
    UpdateFPStatusUI();
}

void Grenade::Initialize(Engine::SceneObject& player) {
    basePlayer = player.GetComponent<Tessary::BaseNetworkPlayer>();
    // Filled before the controller check, so the server's count is also right on an instance that
    // belongs to somebody else's player.
    _serverGrenadesLeft = FullGrenadeCount;
    if (!IsController()) {
        // Such an instance stays off and gets no controller, camera or remote actions; Hold,
        // UnHold and Update return early for it.
        sceneObject().SetActive(false);
        return;
    }
    controller = player.GetComponent<Tessary::Control::FirstPersonController>();
    if (controller) camTransform = controller->cameraTransform;
    remoteActions = player.GetComponent<Tessary::EquipmentRemoteActions>();
    if (IsLocal())
        if (ThirdEquipmentStatusUI* third = ThirdEquipmentStatusUI::singleton()) {
            third->SetIcon(Icon);
            third->SetCount(grenadeCount);
        }
}

void Grenade::Hold() {
    if (!IsController()) return;
    sceneObject().SetActive(true);
    UpdateFPStatusUI();
}

void Grenade::UnHold() {
    if (!IsController()) return;
    sceneObject().SetActive(false);
    // The object is already inactive here, so this refreshes the third slot's counter and leaves
    // the carried-item panel to the next item.
    UpdateFPStatusUI();
    // Update no longer runs once the item is off, so a lock taken with the pin pulled would
    // otherwise keep the player from running.
    if (controller) controller->IsRunLockByEquipment = false;
}

void Grenade::Refill() {
    // Both counts are filled together. With only the displayed one raised, the server would refuse
    // the extra throws for want of grenades.
    _serverGrenadesLeft = FullGrenadeCount;
    SetGrenadeCount(FullGrenadeCount);
    if (OnHandGrenade) OnHandGrenade->SetActive(true);
}

void Grenade::CustomAction_Reliable() { Engine::Log::Error("Grenade.CustomAction_Reliable() is not supported"); }

void Grenade::UpdateFPStatusUI() {
    if (!IsLocal()) return;
    // The third slot's counter shows what is left whether or not the grenade is in hand.
    if (ThirdEquipmentStatusUI* third = ThirdEquipmentStatusUI::singleton()) third->SetCount(grenadeCount);
    // The carried-item panel is shared with other equipment, so it is written only while this item
    // is in hand.
    if (!sceneObject().activeInHierarchy()) return;
    if (Tessary::PlayerStatusUI* panel = Tessary::PlayerStatusUI::Singleton()) {
        panel->UpdateCarryingItemIcon(Icon);
        panel->UpdateItemQuantity1(grenadeCount);
    }
}

void Grenade::OnEnterIdle() {
    Engine::Log::Info("Grenade.OnEnterIdle");
    // The throw hid the grenade; it comes back when the hand returns to idle, unless that was the
    // last one.
    if (grenadeCount > 0 && OnHandGrenade) OnHandGrenade->SetActive(true);
}

void Grenade::Update() {
    if (!IsController() || !controller) return;
    const float now = Engine::Time::time();
    // Returning here also leaves the stored trigger state alone, so a trigger pressed during the
    // cool-down and still held counts as a new press when the cool-down ends.
    if (grenadeCount <= 0 || now <= ReadyThrowTime) return;
    const bool pulled = controller->Inputs.IsTriggerPulled();
    if (pulled && !lastIsTriggerPulledState) {
        if (grenadeAnimator) grenadeAnimator->SetTrigger("PullPing");
        startPullPingTime = now;
        controller->IsRunLockByEquipment = true;
    } else if (!pulled && lastIsTriggerPulledState) {
        // With PullPingTime 1 and the pin pulled at 10.0, a release at 11.2 throws, while one at
        // 10.6 goes back to idle and keeps the grenade.
        if (now > startPullPingTime + PullPingTime) {
            if (grenadeAnimator) grenadeAnimator->SetTrigger("ThrowGrenade");
            if (OnHandGrenade) OnHandGrenade->SetActive(false);
            const Engine::Transform* cam = camTransform ? camTransform : &transform();
            const Vector3 p = cam->position() + cam->forward() * GrenadeSpawnDistance;
            // The displayed count drops at once, without waiting for the server's verdict.
            SetGrenadeCount(grenadeCount - 1);
            // The first vector is where the grenade starts, the second its impulse, not a target
            // point.
            if (remoteActions) remoteActions->CmdCustomAction5_Reliable(p, cam->forward() * GrenadeThrowForce);
            ReadyThrowTime = now + ThrowInterval;
        } else if (grenadeAnimator) {
            grenadeAnimator->SetTrigger("Idle");
        }
        controller->IsRunLockByEquipment = false;
    }
    lastIsTriggerPulledState = pulled;
}

// State changes only when a throw passes all the checks: a refusal uses up no grenade and does not
// restart the interval, it only adds to the refused tally.
bool Grenade::ServerAcceptsCustomAction5(Vector3 p1, Vector3 p2) {
    const float now = Engine::Time::time();
    auto refuse = [this](const char* why) {
        ++_serverRefused;
        Engine::Log::Info(std::string("Grenade: throw refused, ") + why, this);
        return false;
    };
    if (!basePlayer || basePlayer->playerStatus.value() != Tessary::PlayerStatus::Live) return refuse("thrower dead");
    if (_serverGrenadesLeft <= 0) return refuse("no grenades left");
    // With the defaults the limit is 3.5 - 0.25 = 3.25 s: a throw 3.3 s after the last passes, one
    // after 3.0 s does not. The first throw passes because the last time starts at a hugely
    // negative value.
    if (now - _serverLastThrow < ThrowInterval - ServerThrowIntervalTolerance) return refuse("faster than the throw interval");
    // This has to come before the distance and force tests, since a comparison with NaN is false
    // and such a value would slip through both.
    if (!p1.IsFinite() || !p2.IsFinite()) return refuse("not a position");
    // A point 1.6 above the player's position stands in for the eye when there is no camera
    // transform.
    Vector3 eye = basePlayer->transform().position() + Vector3{0, 1.6f, 0};
    if (auto* fpc = basePlayer->firstPersonController(); fpc && fpc->cameraTransform) eye = fpc->cameraTransform->position();
    if (Vector3::Distance(p1, eye) > GrenadeSpawnDistance + ServerSpawnDistanceTolerance) return refuse("too far from the thrower");
    // One percent of slack absorbs rounding in the sent vector: 15 allows up to 15.15.
    if (p2.magnitude() > GrenadeThrowForce * 1.01f) return refuse("thrown harder than the item allows");
    --_serverGrenadesLeft;
    _serverLastThrow = now;
    ++_serverAccepted;
    return true;
}

void Grenade::CustomAction5_Reliable(Vector3 p1, Vector3 p2) {
    // Only the host makes the body; a peer that made one here as well would have a second grenade
    // beside the networked one.
    if (!IsHostPeer()) return;
    Netcode::NetworkIdentity* identity = Netcode::InstantiateNetworked(GrenadeTemplate, p1, Engine::Quaternion::identity());
    if (!identity) {
        Engine::Log::Error("Grenade: cannot make the thrown grenade \"" + GrenadeTemplate + "\"", this);
        return;
    }
    // The thrower is recorded before the spawn, and the fuse later passes it on with the damage.
    if (auto* instance = identity->sceneObject().GetComponent<GrenadeInstance>())
        instance->owner = basePlayer ? basePlayer->sceneObject().GetComponent<Netcode::NetworkIdentity>() : nullptr;
    Netcode::NetworkSystem::Current().server().Spawn(&identity->sceneObject());
    // An impulse changes speed by its size over the mass: 15 on the 0.4 mass set by the template
    // gives 37.5.
    if (auto* body = identity->sceneObject().GetComponent<Engine::Rigidbody>()) body->AddForce(p2, Engine::ForceMode::Impulse);
}

// ---- GrenadeInstance: the thrown grenade ----

void GrenadeInstance::OnStartServer() {
    attackEventHandler = Tessary::ReqHandlersCenter::Find<Tessary::IAttackEventHandler>();
    StartRoutine(Fuse());
}

void GrenadeInstance::OnStartClient() {
    // A pure client follows the server's body; only the server simulates it.
    if (!isServer())
        if (auto* body = sceneObject().GetComponent<Engine::Rigidbody>()) body->SetKinematic(true);
}

Engine::Routine GrenadeInstance::Fuse() {
    co_await Engine::Wait::Seconds(ExplosionTime);
    // The server may have stopped during the wait, and the damage must not be dealt without it.
    if (!Netcode::ServerActiveOrWarn("GrenadeInstance.Fuse")) co_return;
    // Off before the blast, so the cover rays do not start inside the grenade's own collider.
    if (auto* collider = sceneObject().GetComponent<Engine::Collider>()) collider->SetEnabled(false);
    Explosion blast;
    blast.centre = transform().position();
    blast.radius = radius;
    blast.Damage = Damage;
    blast.damageType = damageType;
    blast.layerMask = layerMask;
    blast.coverTestLayerMask = coverTestLayerMask;
    ApplyExplosionDamage(blast, _overlaps, attackEventHandler, owner.get());
    RpcExplode();
    // The object outlives the blast because its particles and sound play on it. With the defaults
    // it goes 10 s after the start: 5 of fuse and 5 of aftermath.
    co_await Engine::Wait::Seconds(DestroyTimeAfterExploded);
    Netcode::NetworkSystem::Of(sceneObject().peer()).server().Destroy(&sceneObject());
}

void GrenadeInstance::RpcExplode() { RpcExplodeCall.Send(this); }

void GrenadeInstance::UserCode_RpcExplode() {
    _exploded = true;
    // Freezes the body so the effects stay at the point of the blast.
    if (auto* body = sceneObject().GetComponent<Engine::Rigidbody>()) body->SetKinematic(true);
    // The effects are children of a body that has tumbled in flight; without the reset their
    // upward cone would point any way.
    transform().SetRotation(Engine::Quaternion::identity());
    if (GrenadeRenderer) GrenadeRenderer->SetActive(false);
    // The fireball and, beside it, the smoke and debris of the same blast.
    if (explosion) {
        // The reference names one particle system, and its siblings are reached through the
        // parent. Without a parent its own object serves.
        Engine::Transform* effects = explosion->transform().parent();
        for (auto* part : (effects ? effects->sceneObject() : explosion->sceneObject()).GetComponentsInChildren<Engine::ParticleSystem>(true))
            part->Play();
    }
    if (auto* audio = sceneObject().GetComponent<Engine::AudioSource>(); audio && explosionSoundEffect)
        audio->PlayOneShot(explosionSoundEffect);
}

void GrenadeAnimatorEvent::Awake() {
    OnMessage("OnEnterIdle", [this] {
        if (EventRelayTarget) EventRelayTarget->SendMessage("OnEnterIdle");
    });
}

}  // namespace Korvane
