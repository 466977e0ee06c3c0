#pragma once
// The hand-held firearm: an equipment component the equipment manager builds for each player on every
// peer. On the instance that controls the player it reads the input record, fires at its interval with
// the accuracy model, casts the shot ray from the first-person camera, reports hits through the player's
// remote actions and reloads; on the local player's instance it also drives the first-person visuals,
// sounds, camera shake and HUD; every other instance only replays the relayed actions.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/RandomSeed.h"
#include "engine/ui/Graphic.h"
#include "game/player/DamageType.h"
#include "game/player/IEquipable.h"
#include "game/player/damage/HitClaimValidator.h"
#include "game/weapons/GunMechanism.h"
#include "game/weapons/GunSettings.h"

namespace Korvane::Engine {
struct RaycastHit;
class Animator;
class AudioClip;
class AudioSource;
class Collider;
class ParticleSystem;
class SceneObject;
}  // namespace Korvane::Engine
namespace Korvane::Netcode {
class NetworkIdentity;
}
namespace Korvane {
class BaseFirstPersonMuzzleFlash;
class BaseGun_TP;
class BulletTracer;
class CameraShaker;
class FPSAimer;
class GenericFPSAnimationsManager;
class WeaponMoveMent;
}  // namespace Korvane

namespace Korvane::Tessary {

namespace Control {
class FirstPersonController;
}
class Character;
class EquipmentRemoteActions;

class Gun : public Engine::Component, public IEquipable, public IGunMechanismHost, public IGunHitProfileSource {
public:
    // ---- Gun Parameters ----
    Engine::Ui::Sprite Icon;               // shown on the status panel while held
    std::string ThirdPersonTemplate;       // the third-person model (with a BaseGun_TP), one per peer
    Engine::SceneObject* FirstPersonVisualRoot = nullptr;  // optional
    Engine::Animator* gunAnimator = nullptr;               // optional
    FPSAimer* aimer = nullptr;                             // sight pose and field of view; optional
    WeaponMoveMent* weaponMovement = nullptr;              // sway; optional
    GenericFPSAnimationsManager* genericFPSAnimationsManager = nullptr;  // arms animation; optional
    BulletTracer* bulletTracer = nullptr;
    BaseFirstPersonMuzzleFlash* firstPersonMuzzleFlash = nullptr;
    Engine::ParticleSystem* bulletShell = nullptr;         // optional
    std::shared_ptr<Engine::AudioClip> FireSoundEffect, ReloadSoundEffect;
    // The bolt cycled after a shot, each shell pushed in, the trigger on an empty chamber, and the ticks of
    // a hit and of a head shot that the shooter hears.
    std::shared_ptr<Engine::AudioClip> BoltSoundEffect, ShellSoundEffect, EmptySoundEffect, HitSoundEffect,
        HeadshotSoundEffect;
    Engine::AudioSource* audioSourceLocal = nullptr;  // the player's own source when not set
    int raycastMask = ~0;      // layers the shot ray can hit
    // ---- Fire ----
    bool gunAnimatorPlay_HipFire = false;
    std::string gunAnimator_HipFire_Name = "HipFire";
    int gunAnimator_HipFire_Layer = 0;
    // ---- Reload ----
    // Seconds per shell of a shell-by-shell reload where no reload animation plays to raise the inserts
    // (a bot's gun has no first-person model): the pace of the reload clip.
    float shellInsertInterval = 0.5f;
    float ADSMovementAnimParamMultiplier = 0.2f;     // arms' movement animation scale while aiming
    float originMovementAnimParamMultiplier = 1;    // captured from the animation manager
    // ---- Damage, accuracy, timing, magazine, camera shake: the designer's record ----
    GunMechanism mechanism{*this, *this};

    // ---- Set at initialisation ----
    Control::FirstPersonController* firstPersonController = nullptr;  // controlling instance only
    Netcode::NetworkIdentity* basePlayer = nullptr;
    EquipmentRemoteActions* remoteActions = nullptr;  // controlling instance only
    BaseGun_TP* baseGun_TP = nullptr;
    Engine::Ref<Engine::SceneObject> thirdPersonModel;  // the instantiated third-person template
    Engine::AudioSource* audioSource = nullptr;
    Character* character = nullptr;
    // The shooter's own colliders, which the shot ray passes through.
    std::vector<Engine::Collider*> ignoredColliders;

    bool IsAiming() const { return _isAiming; }
    float CurrentAccuracy() const { return mechanism.accuracy().CurrentAccuracy(); }
    const GunSettings& settings() const { return mechanism.settings; }
    bool IsController() const;
    bool IsLocal() const;

    // Takes the designer's values (the catalogue row).
    void ApplySettings(const GunSettings& settings) { mechanism.ApplySettings(settings); }

    // IEquipable
    void Initialize(Engine::SceneObject& player) override;
    void Hold() override;
    void UnHold() override;
    void Refill() override { mechanism.Refill(); }
    void CustomAction_Reliable() override;
    void CustomAction2(std::uint8_t p1, Engine::Vector3 p2, Engine::Vector3 p3) override;
    void CustomAction3(Engine::Vector3 p1) override;
    void CustomAction4(std::uint8_t p1) override;
    void CustomAction5_Reliable(Engine::Vector3 p1, Engine::Vector3 p2) override;
    float FastestMoveSpeedMultiplier() const override { return settings().FastestMoveSpeedMultiplier(); }

    // IGunMechanismHost
    void BulletRaycast() override;
    void OnLocalShotEffects(bool aiming) override;
    void OnBoltCycleStarted() override;
    void OnDryFire() override;
    void OnMagazineReloadStarted() override;
    void OnMagazineReloadFinished() override;
    void OnShellReloadStarted() override;
    void OnShellInserted() override;
    void OnShellReloadFinished() override;
    void OnShellReloadInterrupted() override;

    GunHitProfile HitProfile() const override;
    // Rays one shot casts (the server allows as many hit claims per shot).
    virtual int RaysPerShot() const { return 1; }

    // The message the reload animation's insert event sends to the gun, once per shell.
    static constexpr const char* ShellInsertMessage = "Reload_OnOneBulletInsert";
    void Reload_OnOneBulletInsert() { mechanism.Reload_OnOneBulletInsert(); }

    void Awake() override;

    void Update() override;
    // The third-person model lives under the character's hand, not under the gun: it goes with the gun.
    void OnDestroy() override;

protected:
    // The first-person camera (position and rotation of the shot ray).
    Engine::Transform* ShotOrigin() const;
    // What one ray met: whether it hit something damageable, and whether that was a head.
    struct RayOutcome {
        bool damageable = false;
        bool head = false;
    };
    // Casts one ray through the spread and reports it; `playHitCross` plays the hit cross for this ray.
    RayOutcome CastOneRay(bool playHitCross);
    void PlayRemoteShot(Engine::Vector3 point);
    void ShowAmmo();

private:
    void ShakeCamera(bool aiming);
    CameraShaker* Shaker();

    // Whether the first-person animations run here, raising the shell inserts and the bolt's and shells'
    // sound events.
    bool ReloadAnimationRuns() const;

    bool _isAiming = false;
    float _nextShellInsert = 0;
    std::mt19937 _random{Engine::NewRandomSeed()};
    Engine::Ref<Engine::SceneObject> _player;
    Engine::Ref<CameraShaker> _shaker;
};

}  // namespace Korvane::Tessary
