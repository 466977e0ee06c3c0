#pragma once
// The fire-timing and reload state machines of a gun, with its accuracy: everything a gun decides on the
// peer that controls it, apart from what it shows. The owning component drives Step() once a frame and
// receives what happened through IGunMechanismHost; the magazine reload is a routine of that component,
// so it ends with it.
#include <cfloat>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/weapons/GunAccuracy.h"
#include "game/weapons/GunSettings.h"
#include "game/weapons/GunTypes.h"

namespace Korvane::Tessary {

// Blocked-aware readings of the player's input record.
struct GunControlInput {
    bool IsTriggerPulled = false;
    bool IsAimPressed = false;
    bool IsReloadPressed = false;
};

// What one step decided; the gun hands it on to the controller, the sight and the crosshair.
struct GunFrameState {
    bool IsAiming = false;
    bool IsRunLockByEquipment = false;
    // Set while aiming, and on the local instance when not aiming; otherwise the controller keeps its value.
    std::optional<float> EquipmentSpeedMultiplier;
    bool CrosshairHidden = false;
};

// The side effects of the state machines. Every hook runs on the main thread, inside Step(), Hold(),
// UnHold() or the reload routine.
class IGunMechanismHost {
public:
    virtual ~IGunMechanismHost() = default;
    // Local instance only, right after a round left the magazine: panel, flash, sound, animations, shake.
    virtual void OnLocalShotEffects(bool /*aiming*/) {}
    // Local bolt-action shot: the bolt animation is due `boltActionDelay` seconds from now.
    virtual void OnBoltCycleStarted() {}
    // The trigger was pulled on an empty magazine (local instance only); a reload starts next.
    virtual void OnDryFire() {}
    // Casts the shot's ray(s) with the accuracy after this shot's loss.
    virtual void BulletRaycast() {}
    virtual void OnMagazineReloadStarted() {}
    virtual void OnMagazineReloadFinished() {}
    virtual void OnShellReloadStarted() {}
    virtual void OnShellInserted() {}
    virtual void OnShellReloadFinished() {}
    virtual void OnShellReloadInterrupted() {}
};

class GunMechanism {
public:
    // `owner` runs the magazine routine and must outlive this object (usually: this is its member).
    GunMechanism(Engine::Component& owner, IGunMechanismHost& host) : owner_(owner), host_(host) {}
    GunMechanism(const GunMechanism&) = delete;
    GunMechanism& operator=(const GunMechanism&) = delete;

    // The peer's own local player: shots interrupt shell-by-shell reloads and start the bolt animation.
    bool IsLocal = false;

    // The gun's rules. Its accuracy model also carries the current accuracy, which changes with play.
    GunSettings settings;

    float weaponReadyAfter = 0;  // game time; nothing runs until the clock passes it
    int AmmoInMag = 30;
    float lastFireTime = 0;      // game time of the last shot
    bool isReloadingOneByOne = false;

    // Takes a new record; the magazine starts as the record says, the current accuracy is kept.
    void ApplySettings(const GunSettings& next);
    GunAccuracy& accuracy() { return settings.accuracy; }
    const GunAccuracy& accuracy() const { return settings.accuracy; }

    bool IsWeaponReady(float now) const { return now > weaponReadyAfter; }
    bool IsReloading() const;
    bool IsMagazineReloadRunning() const;

    // The per-frame step of the controlling instance (the caller checks readiness first).
    GunFrameState Step(const GunControlInput& input, const GunMotionState& motion, bool isRunning, float now,
                       float deltaTime);
    // One trigger pull's worth of firing: a shot when the interval allows, a reload when empty.
    void Fire(bool aiming, const GunMotionState& motion, float now);

    void Hold(float now) { weaponReadyAfter = now + settings.holdTime; }
    // Cancels any reload (the magazine keeps what it had) and keeps the gun idle until the next Hold.
    void UnHold();
    void Refill() { AmmoInMag = settings.MagSize; }

    void Reload_replaceMag();
    void Reload_insertOneByOne();
    // One shell went in (raised by the reload animation).
    void Reload_OnOneBulletInsert();
    void InturruptInsertOneByOneReload();
    // Starts the reload of this gun's type.
    void Reload();

private:
    Engine::Routine ReplaceMagRoutine();

    Engine::Component& owner_;
    IGunMechanismHost& host_;
    Engine::RoutineHandle Cor_replaceMag_Reloading;
};

}  // namespace Korvane::Tessary
