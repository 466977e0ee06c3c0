/*
 * Decides each frame whether the gun fires, reloads or aims, and reports the outcome through host
 * hooks. Step runs the trigger or reload first, then derives aiming, speed and crosshair from the
 * result, and lets accuracy recover last. A magazine reload is a timed routine tracked by its
 * handle, while a shell-by-shell reload is a flag advanced by outside insert events.
 */
#include "game/weapons/GunMechanism.h"

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Tessary {

void GunMechanism::ApplySettings(const GunSettings& next) {
    // The current accuracy lives inside the settings record, so the assignment below would
    // overwrite it.
    const float current = settings.accuracy.CurrentAccuracy();
    settings = next;
    settings.accuracy.SetCurrentAccuracy(current);
    AmmoInMag = settings.AmmoInMag;
}

bool GunMechanism::IsMagazineReloadRunning() const {
    return Cor_replaceMag_Reloading.valid() &&
           owner_.sceneObject().peer().Routines().IsRunning(Cor_replaceMag_Reloading);
}

bool GunMechanism::IsReloading() const {
    if (settings.reloadType == ReloadType::InsertOneByOne) return isReloadingOneByOne;
    return IsMagazineReloadRunning();
}

GunFrameState GunMechanism::Step(const GunControlInput& input, const GunMotionState& motion, bool isRunning,
                                 float now, float deltaTime) {
    GunFrameState state;
    state.IsAiming = input.IsAimPressed;

    if (settings.reloadType == ReloadType::InsertOneByOne) {
        if (input.IsTriggerPulled) {
            Fire(state.IsAiming, motion, now);
        } else if (input.IsReloadPressed) {
            Reload_insertOneByOne();
        }
    } else {
        // A running magazine swap blocks the trigger, whereas the shell-by-shell branch above lets
        // a shot through between shells.
        if (input.IsTriggerPulled && !IsMagazineReloadRunning()) {
            Fire(state.IsAiming, motion, now);
        } else if (input.IsReloadPressed) {
            Reload_replaceMag();
        }
    }

    // Fire has already received the raw aim input, so a bolt-action shot counts as aimed even
    // though the sight drops in that same frame.
    if (state.IsAiming) {
        if (IsReloading()) state.IsAiming = false;
        // The sight drops while the bolt is worked.
        if (settings.fireType == FireType::boltAction && now < lastFireTime + settings.FireInterval) state.IsAiming = false;
    }

    state.IsRunLockByEquipment = input.IsTriggerPulled || state.IsAiming;
    if (state.IsAiming) {
        state.EquipmentSpeedMultiplier =
            settings.BaseMoveSpeedMultiplier * (motion.crouched ? settings.ADSCrouchSpeedMultiplier : settings.ADSWalkSpeedMultiplier);
    } else if (IsLocal) {
        state.EquipmentSpeedMultiplier = settings.BaseMoveSpeedMultiplier;
    }
    state.CrosshairHidden = state.IsAiming || isRunning || IsReloading();

    settings.accuracy.Recover(settings.accuracy.IdealAccuracy(motion), now, lastFireTime, deltaTime);
    return state;
}

void GunMechanism::Fire(bool aiming, const GunMotionState& motion, float now) {
    // With no rounds left, a held trigger comes here each frame; the reload functions ignore
    // repeated starts.
    if (AmmoInMag <= 0) {
        if (IsLocal && !IsReloading()) host_.OnDryFire();
        Reload();
        return;
    }
    if (!(now > lastFireTime + settings.FireInterval)) return;
    // Count and time change before the hooks run, so the hooks see the magazine without this
    // round.
    AmmoInMag -= 1;
    lastFireTime = now;

    if (IsLocal) {
        host_.OnLocalShotEffects(aiming);
        if (isReloadingOneByOne) InturruptInsertOneByOneReload();
        if (settings.fireType == FireType::boltAction) host_.OnBoltCycleStarted();
    }

    // The loss comes before the raycast because the ray uses the accuracy left after this shot.
    settings.accuracy.ApplyShot(settings.accuracy.IdealAccuracy(motion), motion.crouched, aiming);
    host_.BulletRaycast();
}

void GunMechanism::UnHold() {
    if (isReloadingOneByOne) {
        InturruptInsertOneByOneReload();
    } else if (Cor_replaceMag_Reloading.valid()) {
        // Stopping the routine during its wait leaves AmmoInMag as it was, since the refill comes
        // only after the wait.
        owner_.StopRoutine(Cor_replaceMag_Reloading);
        Cor_replaceMag_Reloading = {};
    }
    // No clock value exceeds FLT_MAX, so IsWeaponReady stays false until Hold sets a real time.
    weaponReadyAfter = FLT_MAX;
}

void GunMechanism::Reload() {
    if (settings.reloadType == ReloadType::InsertOneByOne) {
        Reload_insertOneByOne();
    } else {
        Reload_replaceMag();
    }
}

void GunMechanism::Reload_replaceMag() {
    if (IsMagazineReloadRunning() || AmmoInMag >= settings.MagSize) return;
    Cor_replaceMag_Reloading = owner_.StartRoutine(ReplaceMagRoutine());
    host_.OnMagazineReloadStarted();
}

Engine::Routine GunMechanism::ReplaceMagRoutine() {
    co_await Engine::Wait::Seconds(settings.ReloadTime);
    // Cleared before the hook, so IsReloading is already false when the host hears of the finish.
    Cor_replaceMag_Reloading = {};
    AmmoInMag = settings.MagSize;
    host_.OnMagazineReloadFinished();
}

void GunMechanism::Reload_insertOneByOne() {
    if (AmmoInMag >= settings.MagSize || isReloadingOneByOne) return;
    isReloadingOneByOne = true;
    host_.OnShellReloadStarted();
}

void GunMechanism::Reload_OnOneBulletInsert() {
    // A late animation event after an interruption must not add a shell.
    if (!isReloadingOneByOne) return;
    AmmoInMag += 1;
    host_.OnShellInserted();
    // Each event adds one shell: from 3 with a MagSize of 5, the second event ends the reload.
    if (AmmoInMag >= settings.MagSize) {
        isReloadingOneByOne = false;
        host_.OnShellReloadFinished();
    }
}

void GunMechanism::InturruptInsertOneByOneReload() {
    // Shells already inserted stay in the magazine; clearing the flag makes later insert events do
    // nothing.
    isReloadingOneByOne = false;
    host_.OnShellReloadInterrupted();
}

}  // namespace Korvane::Tessary
