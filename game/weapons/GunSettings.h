#pragma once
// The designer-tuned values of one gun, read from its row of the equipment catalogue
// ("Parameters": {"Gun": {...}} or {"ShotGun": {...}}), named as the gun's fields.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/math/Vector.h"
#include "game/player/DamageType.h"
#include "game/player/damage/HitClaimValidator.h"
#include "game/weapons/GunAccuracy.h"
#include "game/weapons/GunTypes.h"

namespace Korvane::Tessary {

// One set of camera-shake values played at each local shot.
struct CameraShakeSet {
    float magnitude = 0.5f;
    float roughness = 4;
    float fadeInTime = 0.02f;   // seconds, >= 0
    float fadeOutTime = 0.2f;   // seconds, >= 0
    Engine::Vector3 posInfluence{0.02f, 0.02f, 0.05f};
    Engine::Vector3 rotInfluence{1, 0.4f, 0.2f};  // degrees per unit of shake
    bool InversingRotY = false;
    bool InversingRotZ = false;

    // The rotation influence for this shot. With an inversing flag the stored influence's sign flips at
    // every shot, so successive shots kick alternately left and right.
    Engine::Vector3 NextShotRotInfluence();
};

struct GunSettings {
    DamageType damageType = DamageType::AKM;
    float Damage = 15;          // per hit (per pellet)
    float Force = 30;           // impulse on a hit rigid body
    ReloadType reloadType = ReloadType::ReplaceMag;
    float ReloadTime = 2;       // seconds
    FireType fireType = FireType::continues;
    float boltActionDelay = 1;  // seconds, < FireInterval
    int MagSize = 30;           // >= 1
    int AmmoInMag = 30;         // 0..MagSize
    float FireInterval = 0.1f;  // seconds, > 0
    float holdTime = 1;         // seconds, >= 0
    float ADSSensitiveMultiplier = 1;
    float BaseMoveSpeedMultiplier = 1;
    float ADSWalkSpeedMultiplier = 0.8f;
    float ADSCrouchSpeedMultiplier = 0.8f;
    int BulletEachShot = 1;     // pellets per shot of a shotgun (10 unless its row says), [0, 64]; guns cast one ray
    GunAccuracy accuracy;
    CameraShakeSet hipShake;
    CameraShakeSet adsShake;

    // Reads the settings present in `gun` over `defaults`. Unknown or mistyped values are reported in
    // `errors` (one line each) and leave the default in place.
    static GunSettings FromJson(const nlohmann::json& gun, std::vector<std::string>& errors,
                                const GunSettings& defaults);
    static GunSettings FromJson(const nlohmann::json& gun, std::vector<std::string>& errors) {
        return FromJson(gun, errors, GunSettings{});
    }
    // What a "ShotGun" row starts from.
    static GunSettings ShotGunDefaults();

    // The highest factor on the holder's speed: walking, or aiming while walking or crouched.
    float FastestMoveSpeedMultiplier() const;
    // What the server's hit check expects of this gun's shots, `raysPerShot` rays each.
    GunHitProfile HitProfile(int raysPerShot) const;
};

}  // namespace Korvane::Tessary
