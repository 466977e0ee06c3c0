#include "game/weapons/GunMechanism.h"

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Tessary {

bool GunMechanism::IsMagazineReloadRunning() const {
    return Cor_replaceMag_Reloading.valid() &&
           owner_.sceneObject().peer().Routines().IsRunning(Cor_replaceMag_Reloading);
}

bool GunMechanism::IsReloading() const {
    if (reloadType == ReloadType::InsertOneByOne) return isReloadingOneByOne;
    return IsMagazineReloadRunning();
}

GunFrameState GunMechanism::Step(const GunControlInput& input, const GunMotionState& motion, bool isRunning,
                                 float now, float deltaTime) {
    GunFrameState state;
    state.IsAiming = input.IsAimPressed;

    if (reloadType == ReloadType::InsertOneByOne) {
        if (input.IsTriggerPulled) {
            Fire(state.IsAiming, motion, now);
        } else if (input.IsReloadPressed) {
            Reload_insertOneByOne();
        }
    } else {
        if (input.IsTriggerPulled && !IsMagazineReloadRunning()) {
            Fire(state.IsAiming, motion, now);
        } else if (input.IsReloadPressed) {
            Reload_replaceMag();
        }
    }

    if (state.IsAiming) {
        if (IsReloading()) state.IsAiming = false;
        // The sight drops while the bolt is worked.
        if (fireType == FireType::boltAction && now < lastFireTime + FireInterval) state.IsAiming = false;
    }

    state.IsRunLockByEquipment = input.IsTriggerPulled || state.IsAiming;
    if (state.IsAiming) {
        state.EquipmentSpeedMultiplier =
            BaseMoveSpeedMultiplier * (motion.crouched ? ADSCrouchSpeedMultiplier : ADSWalkSpeedMultiplier);
    } else if (IsLocal) {
        state.EquipmentSpeedMultiplier = BaseMoveSpeedMultiplier;
    }
    state.CrosshairHidden = state.IsAiming || isRunning || IsReloading();

    accuracy.Recover(accuracy.IdealAccuracy(motion), now, lastFireTime, deltaTime);
    return state;
}

void GunMechanism::Fire(bool aiming, const GunMotionState& motion, float now) {
    if (AmmoInMag <= 0) {
        if (IsLocal && !IsReloading()) host_.OnDryFire();
        Reload();
        return;
    }
    if (!(now > lastFireTime + FireInterval)) return;
    AmmoInMag -= 1;
    lastFireTime = now;

    if (IsLocal) {
        host_.OnLocalShotEffects(aiming);
        if (isReloadingOneByOne) InturruptInsertOneByOneReload();
        if (fireType == FireType::boltAction) host_.OnBoltCycleStarted();
    }

    accuracy.ApplyShot(accuracy.IdealAccuracy(motion), motion.crouched, aiming);
    host_.BulletRaycast();
}

void GunMechanism::UnHold() {
    if (isReloadingOneByOne) {
        InturruptInsertOneByOneReload();
    } else if (Cor_replaceMag_Reloading.valid()) {
        owner_.StopRoutine(Cor_replaceMag_Reloading);
        Cor_replaceMag_Reloading = {};
    }
    weaponReadyAfter = FLT_MAX;
}

void GunMechanism::Reload() {
    if (reloadType == ReloadType::InsertOneByOne) {
        Reload_insertOneByOne();
    } else {
        Reload_replaceMag();
    }
}

void GunMechanism::Reload_replaceMag() {
    if (IsMagazineReloadRunning() || AmmoInMag >= MagSize) return;
    Cor_replaceMag_Reloading = owner_.StartRoutine(ReplaceMagRoutine());
    host_.OnMagazineReloadStarted();
}

Engine::Routine GunMechanism::ReplaceMagRoutine() {
    co_await Engine::Wait::Seconds(ReloadTime);
    Cor_replaceMag_Reloading = {};
    AmmoInMag = MagSize;
    host_.OnMagazineReloadFinished();
}

void GunMechanism::Reload_insertOneByOne() {
    if (AmmoInMag >= MagSize || isReloadingOneByOne) return;
    isReloadingOneByOne = true;
    host_.OnShellReloadStarted();
}

void GunMechanism::Reload_OnOneBulletInsert() {
    // A late animation event after an interruption must not add a shell.
    if (!isReloadingOneByOne) return;
    AmmoInMag += 1;
    host_.OnShellInserted();
    if (AmmoInMag >= MagSize) {
        isReloadingOneByOne = false;
        host_.OnShellReloadFinished();
    }
}

void GunMechanism::InturruptInsertOneByOneReload() {
    isReloadingOneByOne = false;
    host_.OnShellReloadInterrupted();
}

}  // namespace Korvane::Tessary
