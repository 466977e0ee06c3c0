/*
 * Connects the gun mechanism to the player, the scene and the network. Update hands the mechanism
 * input and motion and spreads its answer over aiming, movement speed, look sensitivity and
 * crosshair, while the On... methods turn its events into sound, animation and messages.
 * CastOneRay shoots from the player's camera and sends the result through remoteActions; the
 * CustomAction methods play what arrives, leaving out for the local player what was already shown.
 * Initialize has to come before Hold, and UnHold must undo what Update left on shared objects.
 */
#include "game/weapons/Gun.h"

#include <cfloat>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/HitcrossManager.h"
#include "game/hud/PlayerStatusUI.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/player/damage/MessagesConstans.h"
#include "game/util/RoutineRunner.h"
#include "game/util/SceneUtilities.h"
#include "game/weapons/CameraShaker.h"
#include "game/weapons/FPSAimer.h"
#include "game/weapons/GenericFPSAnimationsManager.h"
#include "game/weapons/WeaponMoveMent.h"
#include "game/weapons/RaycastUtilities.h"
#include "game/weapons/ShotEffects.h"
#include "netcode/NetworkIdentity.h"

namespace Korvane::Tessary {

using Engine::Quaternion;
using Engine::Ref;
using Engine::SceneObject;
using Engine::Time;
using Engine::Vector3;

namespace {
constexpr const char* LocalPlayerCharacterLayer = "LocalPlayerCharacter";
constexpr const char* ShootOnceTrigger = "ShootOnce";

// The reference is tested after the wait, as the gun may have been destroyed in the meantime.
Engine::Routine BoltRoutine(Ref<Gun> gun, float delay) {
    co_await Engine::Wait::Seconds(delay);
    if (gun && gun->gunAnimator) gun->gunAnimator->SetTrigger("BoltAction");
}
}  // namespace

// ---- roles ----

bool Gun::IsController() const { return basePlayer && basePlayer->isOwned(); }
// An instance can be controlled without being local, as a bot's gun is: it shoots and reloads but
// has no HUD and no first-person view.
bool Gun::IsLocal() const { return basePlayer && basePlayer->isLocalPlayer(); }

GunHitProfile Gun::HitProfile() const { return settings().HitProfile(RaysPerShot()); }

// The reload animation reports a shell going in through this message; where no animation runs,
// Update inserts the shells by timer.
void Gun::Awake() { OnMessage(ShellInsertMessage, [this] { Reload_OnOneBulletInsert(); }); }

// ---- IEquipable ----

void Gun::Initialize(SceneObject& player) {
    _player = &player;
    basePlayer = player.GetComponent<Netcode::NetworkIdentity>();
    // Needs basePlayer from the line above, since without it IsLocal() is false.
    mechanism.IsLocal = IsLocal();
    character = player.GetComponentInChildren<Character>(true);
    if (!ThirdPersonTemplate.empty()) {
        // A character without a right hand carries the model at the player's own root.
        Engine::Transform* hand = character && character->RightHand ? character->RightHand : &player.transform();
        // A second Initialize replaces the old model, so the player does not end up with two.
        if (thirdPersonModel) Engine::Object::Destroy(thirdPersonModel.get());
        if (SceneObject* tp = Engine::Templates::Instantiate(ThirdPersonTemplate)) {
            thirdPersonModel = tp;
            Utilities::TransformUtilities::SetParentAndResetTransform(tp->transform(), hand);
            baseGun_TP = tp->GetComponentInChildren<BaseGun_TP>(true);
            // Stays hidden until Hold shows it.
            tp->SetActive(false);
        }
    }
    audioSource = player.GetComponent<Engine::AudioSource>();
    if (!audioSourceLocal) audioSourceLocal = audioSource;
    // Handed to the ray cast so that shots pass over the shooter's own colliders, those on
    // inactive children included.
    ignoredColliders = player.GetComponentsInChildren<Engine::Collider>(true);

    // From here on the setup is for the controlling instance. Elsewhere the gun object stays off
    // and its Update does not run, but the third-person model made above still serves Hold and
    // UnHold.
    if (!IsController()) {
        sceneObject().SetActive(false);
        return;
    }
    firstPersonController = player.GetComponent<Control::FirstPersonController>();
    if (IsLocal()) {
        if (baseGun_TP)
            Utilities::LayerUtilities::ChangeLayerIncludingAllChildren(baseGun_TP->transform(), LocalPlayerCharacterLayer);
        if (FirstPersonVisualRoot) FirstPersonVisualRoot->SetActive(true);
        if (gunAnimator) gunAnimator->SetEnabled(true);
        if (weaponMovement) {
            weaponMovement->ObserveTargetVer = firstPersonController ? firstPersonController->cameraTransform : nullptr;
            weaponMovement->ObserveTargetHori = &player.transform();
            weaponMovement->SetEnabled(true);
        }
        if (genericFPSAnimationsManager) {
            genericFPSAnimationsManager->firstPersonController = firstPersonController;
            genericFPSAnimationsManager->movement = firstPersonController ? firstPersonController->movement() : nullptr;
            genericFPSAnimationsManager->SetEnabled(true);
            // Kept because Update overwrites the multiplier while aiming and needs this value to
            // restore it.
            originMovementAnimParamMultiplier = genericFPSAnimationsManager->MovementAnimParamMultiplier;
        }
        if (aimer) {
            auto* networkPlayer = player.GetComponent<BaseNetworkPlayer>();
            aimer->Initialize(networkPlayer ? networkPlayer->PlayerCamera.get() : nullptr);
            aimer->SetEnabled(true);
        }
    } else if (FirstPersonVisualRoot) {
        FirstPersonVisualRoot->SetActive(false);
    }
    // Set for the controlling instance only, so on other instances the null checks keep anything
    // from being sent.
    remoteActions = player.GetComponent<EquipmentRemoteActions>();
}

void Gun::OnDestroy() {
    // The model hangs under the player's hand, not under the gun, and so does not go with it.
    if (thirdPersonModel) Engine::Object::Destroy(thirdPersonModel.get());
    thirdPersonModel = nullptr;
    baseGun_TP = nullptr;
}

void Gun::Hold() {
    // Comes before the controller check so that the model in the hand appears on other peers too.
    if (baseGun_TP) baseGun_TP->sceneObject().SetActive(true);
    if (!IsController()) return;
    sceneObject().SetActive(true);
    // Tells the other peers to play the pull-out animation, which arrives there in CustomAction4.
    if (remoteActions) remoteActions->CmdCustomAction4(static_cast<std::uint8_t>(characterAnimTrigType::PullOut));
    if (IsLocal()) {
        if (genericFPSAnimationsManager) genericFPSAnimationsManager->PlayHoldAnim();
        if (PlayerStatusUI* panel = PlayerStatusUI::Singleton()) {
            panel->UpdateCarryingItemIcon(Icon);
            panel->UpdateItemQuantity1(mechanism.AmmoInMag);
        }
    }
    mechanism.Hold(Time::time());
}

void Gun::UnHold() {
    sceneObject().SetActive(false);
    if (baseGun_TP) baseGun_TP->sceneObject().SetActive(false);
    if (!IsController()) return;
    mechanism.UnHold();
    if (firstPersonController) {
        // The controller outlives the change of item. With a multiplier of, say, 0.7 left behind,
        // the player would stay slow with the next item in hand.
        firstPersonController->IsRunLockByEquipment = false;
        firstPersonController->EquipmentSpeedMultiplier = 1;
    }
    if (IsLocal()) {
        if (PlayerStatusUI* panel = PlayerStatusUI::Singleton()) {
            panel->UpdateCarryingItemIcon(std::nullopt);
            panel->UpdateItemQuantity1(std::nullopt);
        }
        // Update stops with the gun, so putting it away while aiming has to end the aim and the
        // reduced look sensitivity here.
        _isAiming = false;
        if (aimer) aimer->IsAiming = false;
        Control::GameControllerManager::State().SensitivityChangeByEquipment = 1;
    }
}

// Guns never send these; a peer that does is ignored rather than allowed to break the receivers.
void Gun::CustomAction_Reliable() { Engine::Log::Error("Gun.CustomAction_Reliable() is not supported by guns"); }
void Gun::CustomAction5_Reliable(Vector3, Vector3) {
    Engine::Log::Error("Gun.CustomAction5_Reliable() is not supported by guns");
}

void Gun::PlayRemoteShot(Vector3 point) {
    if (baseGun_TP) baseGun_TP->PlayFireSingleBulletEffect(point);
    if (character && character->animator) character->animator->SetTrigger(ShootOnceTrigger);
    if (audioSource && FireSoundEffect) audioSource->PlayOneShot(FireSoundEffect);
}

void Gun::CustomAction2(std::uint8_t p1, Vector3 p2, Vector3 p3) {
    // Impact particles play for the shooter as well, because CastOneRay does not show them itself.
    // The flash, sound and body animation are skipped there, since OnLocalShotEffects has covered
    // the shot.
    ParticlePool::Play(static_cast<ParticleType>(p1), p2, p3);
    if (!IsLocal()) PlayRemoteShot(p2);
}

// The miss counterpart of CustomAction2: the shot is shown towards its end point, with no impact.
void Gun::CustomAction3(Vector3 p1) {
    if (!IsLocal()) PlayRemoteShot(p1);
}

void Gun::CustomAction4(std::uint8_t p1) {
    // The local player has the first-person animations instead. A value matching neither type
    // below sets no trigger.
    if (IsLocal() || !character || !character->animator) return;
    if (p1 == static_cast<std::uint8_t>(characterAnimTrigType::PullOut)) character->animator->SetTrigger("PullOutWeapon");
    if (p1 == static_cast<std::uint8_t>(characterAnimTrigType::Reload)) character->animator->SetTrigger("ReloadOnce");
}

// ---- per frame ----

void Gun::Update() {
    // While the weapon is not ready the whole frame is skipped, so the run lock, aim and speed
    // keep their last values.
    if (!firstPersonController || !mechanism.IsWeaponReady(Time::time())) return;
    Control::FirstPersonController& controller = *firstPersonController;
    const GunControlInput input{controller.Inputs.IsTriggerPulled(), controller.Inputs.IsAimPressed(),
                                controller.Inputs.IsReloadPressed()};
    const Engine::CharacterMovement* body = controller.movement();
    // Without a movement component the gun counts as standing on the ground and still.
    const GunMotionState motion{body ? body->isGrounded() : true, controller.isCrouching(),
                                body ? body->velocity() : Vector3::zero(), controller.GetTargetSpeed()};
    const GunFrameState state = mechanism.Step(input, motion, controller.IsRunning, Time::time(), Time::deltaTime());
    _isAiming = state.IsAiming;
    if (aimer) aimer->IsAiming = _isAiming;
    controller.IsRunLockByEquipment = state.IsRunLockByEquipment;
    if (weaponMovement) weaponMovement->SetMovementState(_isAiming);
    // An empty value means no change, not a multiplier of 1.
    if (state.EquipmentSpeedMultiplier) controller.EquipmentSpeedMultiplier = *state.EquipmentSpeedMultiplier;
    if (genericFPSAnimationsManager && (_isAiming || IsLocal()))
        genericFPSAnimationsManager->MovementAnimParamMultiplier =
            _isAiming ? ADSMovementAnimParamMultiplier : originMovementAnimParamMultiplier;
    if (IsLocal()) {
        auto& look = Control::GameControllerManager::State();
        // Aiming combines the player's setting with the gun's own factor: 0.8 and 0.5 give 0.4.
        // Otherwise the value returns to 1.
        look.SensitivityChangeByEquipment = _isAiming ? look.ADSSensitivitySetting * settings().ADSSensitiveMultiplier : 1.f;
        if (CrosshairController* crosshair = CrosshairController::Singleton()) {
            crosshair->SetAccuracy(CurrentAccuracy());
            crosshair->SetHidenState(state.CrosshairHidden);
        }
    }
    // Without the animation (a bot's gun) the shells go in at the clip's pace, or the reload never ends.
    if (mechanism.isReloadingOneByOne && !ReloadAnimationRuns() && Time::time() >= _nextShellInsert) {
        // Counted from now and not from the missed due time, so a long frame inserts one shell and
        // not several at once.
        _nextShellInsert = Time::time() + shellInsertInterval;
        Reload_OnOneBulletInsert();
    }
}

// Decides whether the animation or the code sets the pace of shells and plays the bolt and shell
// sounds; both at once would insert and sound twice.
bool Gun::ReloadAnimationRuns() const { return gunAnimator && gunAnimator->isActiveAndEnabled(); }

// ---- the mechanism's effects ----

void Gun::ShowAmmo() {
    if (!IsLocal()) return;
    if (PlayerStatusUI* panel = PlayerStatusUI::Singleton()) panel->UpdateItemQuantity1(mechanism.AmmoInMag);
}

void Gun::OnLocalShotEffects(bool aiming) {
    ShowAmmo();
    if (firstPersonMuzzleFlash) firstPersonMuzzleFlash->PlayOnce(aiming);
    if (audioSource && FireSoundEffect) audioSource->PlayOneShot(FireSoundEffect);
    if (bulletShell) bulletShell->Emit(1);
    if (genericFPSAnimationsManager) genericFPSAnimationsManager->PlayHipFire();
    // Starting at time 0 makes rapid fire restart the animation with each shot.
    if (gunAnimator && gunAnimatorPlay_HipFire) gunAnimator->Play(gunAnimator_HipFire_Name, gunAnimator_HipFire_Layer, 0);
    ShakeCamera(aiming);
}

void Gun::OnDryFire() {
    if (audioSourceLocal && EmptySoundEffect) audioSourceLocal->PlayOneShot(EmptySoundEffect);
}

// The bolt and shell sounds come from their animations' sound events where those play.
void Gun::OnBoltCycleStarted() {
    if (!ReloadAnimationRuns() && audioSourceLocal && BoltSoundEffect) audioSourceLocal->PlayOneShot(BoltSoundEffect);
    // A shared runner carries the wait instead of the gun's own object, which UnHold switches off.
    Utilities::RoutineRunner::RunRoutine(BoltRoutine(Ref<Gun>(this), settings().boltActionDelay));
}

void Gun::OnMagazineReloadStarted() {
    if (audioSourceLocal && ReloadSoundEffect) audioSourceLocal->PlayOneShot(ReloadSoundEffect);
    if (gunAnimator) gunAnimator->SetTrigger("Reload");
    // The other peers see the reload on the character through CustomAction4.
    if (remoteActions) remoteActions->CmdCustomAction4(static_cast<std::uint8_t>(characterAnimTrigType::Reload));
}

void Gun::OnMagazineReloadFinished() { ShowAmmo(); }

void Gun::OnShellReloadStarted() {
    // Here the parameter is a flag that stays up until the last shell, while a magazine reload
    // fires a trigger of the same name; the gun's animator must define the kind that its reload
    // uses.
    if (gunAnimator) gunAnimator->SetBool("Reload", true);
    // The first shell takes a full interval as well; with an old due time it would go in at once.
    _nextShellInsert = Time::time() + shellInsertInterval;
}

void Gun::OnShellInserted() {
    ShowAmmo();
    if (!ReloadAnimationRuns() && audioSourceLocal && ShellSoundEffect) audioSourceLocal->PlayOneShot(ShellSoundEffect);
}

void Gun::OnShellReloadFinished() {
    if (gunAnimator) gunAnimator->SetBool("Reload", false);
}

void Gun::OnShellReloadInterrupted() {
    if (!gunAnimator) return;
    // The flag goes down before the interrupt state plays, so it cannot lead the animator back
    // into the reload.
    gunAnimator->SetBool("Reload", false);
    gunAnimator->Play("ReloadInterrupt");
}

CameraShaker* Gun::Shaker() {
    // Found once and then reused; the search below runs again if the shaker has been destroyed.
    if (_shaker) return _shaker.get();
    Engine::Transform* origin = ShotOrigin();
    if (!origin) return nullptr;
    // The template's shaker sits between the camera pivot and the cameras; without one, the world camera
    // below the pivot gets its own, so the controller's pitch is never touched.
    CameraShaker* shaker = origin->sceneObject().GetComponentInChildren<CameraShaker>(true);
    if (!shaker) {
        auto* camera = origin->sceneObject().GetComponentInChildren<Engine::Camera>(true);
        if (!camera || &camera->transform() == origin) return nullptr;
        shaker = camera->sceneObject().AddComponent<CameraShaker>();
    }
    _shaker = shaker;
    return shaker;
}

void Gun::ShakeCamera(bool aiming) {
    CameraShakeSet& set = aiming ? mechanism.settings.adsShake : mechanism.settings.hipShake;
    // Drawn before the shaker is looked up, so a shot takes its rotation from the set even when
    // there is no camera to shake.
    const Vector3 rot = set.NextShotRotInfluence();
    if (CameraShaker* shaker = Shaker())
        shaker->ShakeOnce(set.magnitude, set.roughness, set.fadeInTime, set.fadeOutTime, set.posInfluence, rot);
}

// ---- the shot ----

Engine::Transform* Gun::ShotOrigin() const {
    return firstPersonController && firstPersonController->cameraTransform ? firstPersonController->cameraTransform
                                                                           : nullptr;
}

void Gun::BulletRaycast() { CastOneRay(true); }

// With playHitCross false the ray still does damage and sends its impact; just the hit marker and
// its sound are left out.
Gun::RayOutcome Gun::CastOneRay(bool playHitCross) {
    RayOutcome outcome;
    Engine::Transform* camera = ShotOrigin();
    if (!camera) return outcome;
    std::uniform_real_distribution<float> draw(-1.f, 1.f);
    const float r1 = draw(_random);
    const float r2 = draw(_random);
    // The spread is worked out in the camera's own space and then turned into the world, so it is
    // the same whichever way the player looks.
    const Vector3 d = LocalShotVector(r1, r2, CurrentAccuracy());
    const Vector3 D = camera->rotation() * d;
    const Vector3 origin = camera->position();
    const bool local = IsLocal();
    const bool hitCross = local && playHitCross;

    Engine::RaycastHit hit;
    if (Utilities::RaycastUtilities::RayCast(origin, D, hit, ShotRayLength, raycastMask, ignoredColliders)) {
        SceneObject& target = hit.collider->sceneObject();
        // The surface decides the impact effect, unless a body part is hit, which changes it to
        // blood further down.
        ParticleType type = ParticlePool::GetParticleType(target);
        if (target.CompareTag(TagsConstants::DamageAble)) {
            outcome.damageable = true;
            if (BodyPart* part = target.GetComponent<BodyPart>()) {
                // Hit colliders sit on parts of the body, while the network identity that the
                // command needs is looked for at the top of the hierarchy.
                auto* root = target.transform().root().sceneObject().GetComponent<Netcode::NetworkIdentity>();
                if (root) {
                    // The gun's plain damage goes out together with the part that was hit; no
                    // bonus for the head is added here.
                    if (remoteActions)
                        remoteActions->CmdHitCharacter(root, part->bodyPartType, settings().Damage, settings().damageType,
                                                       transform().position() - hit.point);
                } else {
                    // A target without a network identity cannot be named in a command, so it gets
                    // its damage directly on this peer.
                    target.SendMessage(MessagesConstans::OnDamage, settings().Damage);
                }
                const bool head = part->bodyPartType == BodyPartType::Head;
                outcome.head = head;
                if (hitCross) {
                    if (head) {
                        HitcrossManager::Play(ColorPreset::HeadShotColor);
                    } else {
                        HitcrossManager::Play();
                    }
                    const auto& tick = head ? HeadshotSoundEffect : HitSoundEffect;
                    if (audioSourceLocal && tick) audioSourceLocal->PlayOneShot(tick);
                }
                type = ParticleType::blood;
            } else if (hitCross) {
                HitcrossManager::Play();
            }
            // Normalized so that the push depends on Force alone and not on the length of the
            // spread vector.
            if (hit.rigidbody) hit.rigidbody->AddForce(D.normalized() * settings().Force, Engine::ForceMode::Impulse);
        }
        if (local && bulletTracer) bulletTracer->ShootToHitPoint(hit.point);
        // Sent for a hit on plain scenery too, since this is how the impact and the shot reach the
        // other peers.
        if (remoteActions)
            remoteActions->CmdCustomAction2(static_cast<std::uint8_t>(type), hit.point, ImpactRotationEuler(hit.normal));
    } else {
        // A miss still needs an end point, for the shooter's tracer and for the shot effect on
        // other peers.
        const Vector3 end = MissEndPoint(origin, D);
        if (local && bulletTracer) bulletTracer->ShootToHitPoint(end);
        if (remoteActions) remoteActions->CmdCustomAction3(end);
    }
    return outcome;
}

}  // namespace Korvane::Tessary
