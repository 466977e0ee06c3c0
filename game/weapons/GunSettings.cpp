/*
 * Turns one gun's JSON parameters into a GunSettings value and derives a few figures from it.
 * FromJson copies the defaults, then hands each field to a Reader, which overwrites it only when
 * the key is present and its value passes the check; otherwise the field keeps its default and a
 * line goes to the shared error list. Rules that join two fields are tested after all the reads.
 * NextShotRotInfluence is the one method here that changes the settings it is called on.
 */
#include "game/weapons/GunSettings.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace Korvane::Tessary {

using nlohmann::json;

// The sign is flipped in the stored value before it is returned, so the call is stateful and
// belongs once per shot. With y at 0.4 and InversingRotY set, the first call gives -0.4, the
// second 0.4.
Engine::Vector3 CameraShakeSet::NextShotRotInfluence() {
    if (InversingRotY) rotInfluence.y = -rotInfluence.y;
    if (InversingRotZ) rotInfluence.z = -rotInfluence.z;
    return rotInfluence;
}

namespace {

// Holds references to the JSON object and the error list, so both must outlive it. An absent key
// is silent; a key present with JSON null counts as a wrong type and is reported.
class Reader {
public:
    Reader(const json& object, std::vector<std::string>& errors) : object_(object), errors_(errors) {}

    void Number(const char* key, float& out, float min, float max) {
        const json* v = Find(key);
        if (!v) return;
        // Both bounds are inclusive. NaN compares false against either bound, so the finite test
        // is what turns it away.
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < min || v->get<double>() > max) {
            Error(key, "a number in [" + Text(min) + ", " + Text(max) + "]");
            return;
        }
        out = v->get<float>();
    }
    void Integer(const char* key, int& out, int min, int max) {
        const json* v = Find(key);
        if (!v) return;
        // A value written as 30.0 is a float to the JSON library and is refused. Reading as long
        // long before the range test keeps a number too wide for int from being cut down to one
        // that fits.
        if (!v->is_number_integer() || v->get<long long>() < min || v->get<long long>() > max) {
            Error(key, "a whole number in [" + std::to_string(min) + ", " + std::to_string(max) + "]");
            return;
        }
        out = v->get<int>();
    }
    void Flag(const char* key, bool& out) {
        const json* v = Find(key);
        if (!v) return;
        if (!v->is_boolean()) {
            Error(key, "true or false");
            return;
        }
        out = v->get<bool>();
    }
    void Vector(const char* key, Engine::Vector3& out) {
        const json* v = Find(key);
        if (!v) return;
        if (!v->is_array() || v->size() != 3 || !(*v)[0].is_number() || !(*v)[1].is_number() || !(*v)[2].is_number()) {
            Error(key, "three numbers");
            return;
        }
        out = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
    }
    template <class E>
    void Enum(const char* key, E& out, std::initializer_list<std::pair<const char*, E>> names) {
        // Names match exactly, including case. A value that is not a string falls through to the
        // same error as an unknown name, which lists the accepted ones.
        const json* v = Find(key);
        if (!v) return;
        if (v->is_string())
            for (const auto& [name, value] : names)
                if (v->get<std::string>() == name) {
                    out = value;
                    return;
                }
        std::string allowed;
        for (const auto& [name, value] : names) allowed += (allowed.empty() ? "" : ", ") + std::string(name);
        Error(key, "one of " + allowed);
    }
    void DamageKind(const char* key, DamageType& out) {
        const json* v = Find(key);
        if (!v) return;
        if (v->is_string())
            if (auto t = DamageTypeFromName(v->get<std::string>())) {
                out = *t;
                return;
            }
        Error(key, "a damage type name");
    }

private:
    const json* Find(const char* key) const {
        auto it = object_.find(key);
        // The pointer refers into the JSON object itself, not to a copy; null means the key is
        // absent.
        return it == object_.end() ? nullptr : &*it;
    }
    void Error(const char* key, const std::string& expected) {
        errors_.push_back(std::string("\"") + key + "\" must be " + expected);
    }
    static std::string Text(float v) {
        // std::to_string writes six decimals, so 0.001 arrives as "0.001000" and leaves as
        // "0.001". For 100 the zeros are stripped back to "100." and then the point goes; that
        // point also protects the zeros of the whole part.
        std::string s = std::to_string(v);
        while (s.size() > 1 && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    const json& object_;
    std::vector<std::string>& errors_;
};

// Both shake sets live in the same flat JSON object, told apart by key prefix: lower-case "ads"
// for the numbers and vectors, upper-case "ADS" for the two flags.
void ReadShake(Reader& r, CameraShakeSet& s, bool ads) {
    r.Number(ads ? "adsMagnitude" : "magnitude", s.magnitude, 0, 100);
    r.Number(ads ? "adsRoughness" : "roughness", s.roughness, 0, 100);
    r.Number(ads ? "adsFadeInTime" : "fadeInTime", s.fadeInTime, 0, 10);
    r.Number(ads ? "adsFadeOutTime" : "fadeOutTime", s.fadeOutTime, 0, 10);
    r.Vector(ads ? "adsPosInfluence" : "posInfluence", s.posInfluence);
    r.Vector(ads ? "adsRotInfluence" : "rotInfluence", s.rotInfluence);
    r.Flag(ads ? "ADSInversingRotY" : "InversingRotY", s.InversingRotY);
    r.Flag(ads ? "ADSInversingRotZ" : "InversingRotZ", s.InversingRotZ);
}

}  // namespace

GunSettings GunSettings::ShotGunDefaults() {
    GunSettings s;
    s.BulletEachShot = 10;
    return s;
}

GunSettings GunSettings::FromJson(const json& gun, std::vector<std::string>& errors, const GunSettings& defaults) {
    // Starting from a full copy means every early return and every refused value still leaves a
    // complete set of settings.
    GunSettings s = defaults;
    if (!gun.is_object()) {
        errors.push_back("gun parameters must be an object");
        return s;
    }
    Reader r(gun, errors);
    r.DamageKind("damageType", s.damageType);
    r.Number("Damage", s.Damage, 0, 100000);
    r.Number("Force", s.Force, 0, 100000);
    r.Enum("reloadType", s.reloadType, {{"ReplaceMag", ReloadType::ReplaceMag}, {"InsertOneByOne", ReloadType::InsertOneByOne}});
    r.Number("ReloadTime", s.ReloadTime, 0, 60);
    r.Enum("fireType", s.fireType, {{"continues", FireType::continues}, {"boltAction", FireType::boltAction}});
    r.Number("boltActionDelay", s.boltActionDelay, 0, 60);
    r.Integer("MagSize", s.MagSize, 1, 10000);
    r.Integer("AmmoInMag", s.AmmoInMag, 0, 10000);
    r.Number("FireInterval", s.FireInterval, 0.001f, 60);
    r.Number("holdTime", s.holdTime, 0, 60);
    r.Number("ADSSensitiveMultiplier", s.ADSSensitiveMultiplier, 0, 10);
    r.Number("BaseMoveSpeedMultiplier", s.BaseMoveSpeedMultiplier, 0, 10);
    r.Number("ADSWalkSpeedMultiplier", s.ADSWalkSpeedMultiplier, 0, 10);
    r.Number("ADSCrouchSpeedMultiplier", s.ADSCrouchSpeedMultiplier, 0, 10);
    r.Integer("BulletEachShot", s.BulletEachShot, 0, 64);
    GunAccuracy& a = s.accuracy;
    r.Number("UngroundedBasedAccuracy", a.UngroundedBasedAccuracy, 0, 100);
    r.Number("walkingStartBaseAccuracy", a.walkingStartBaseAccuracy, 0, 100);
    r.Number("walkingWorseBaseAccuracy", a.walkingWorseBaseAccuracy, 0, 100);
    r.Number("crouchStartBaseAccuracy", a.crouchStartBaseAccuracy, 0, 100);
    r.Number("crouchWorseBaseAccuracy", a.crouchWorseBaseAccuracy, 0, 100);
    r.Number("accuracyDecreasedAfterEachShot", a.accuracyDecreasedAfterEachShot, 0, 100);
    r.Number("accuracyRestoreTimeAfterLastShot", a.accuracyRestoreTimeAfterLastShot, 0, 60);
    r.Number("accuracyRestoreSpeed", a.accuracyRestoreSpeed, 0, 10000);
    r.Number("MaxAccuracyDecreaseWalk", a.MaxAccuracyDecreaseWalk, 0, 100);
    r.Number("MaxAccuracyDecreaseCrouch", a.MaxAccuracyDecreaseCrouch, 0, 100);
    r.Number("aimAccuracy", a.aimAccuracy, 0, 100);
    ReadShake(r, s.hipShake, false);
    ReadShake(r, s.adsShake, true);

    // Runs after both reads because either value may come from the defaults. A row with MagSize 5
    // and no AmmoInMag still holds the default 30, so it is reported and lowered to 5.
    if (s.AmmoInMag > s.MagSize) {
        errors.push_back("\"AmmoInMag\" must not exceed \"MagSize\"");
        s.AmmoInMag = s.MagSize;
    }
    // The default delay of 1 s is longer than the default interval of 0.1 s, so a bolt-action row
    // has to set at least one of them to avoid this error.
    if (s.fireType == FireType::boltAction && !(s.boltActionDelay < s.FireInterval))
        errors.push_back("\"boltActionDelay\" must be less than \"FireInterval\"");
    return s;
}

float GunSettings::FastestMoveSpeedMultiplier() const {
    // The 1 stands for walking without aiming. With a base of 0.9 and aiming factors of 1.2 and
    // 0.8 the result is 0.9 * 1.2 = 1.08.
    return BaseMoveSpeedMultiplier * std::max({1.f, ADSWalkSpeedMultiplier, ADSCrouchSpeedMultiplier});
}

GunHitProfile GunSettings::HitProfile(int raysPerShot) const {
    // The values are matched by position, so their order must follow GunHitProfile. The ray count
    // is raised to at least 1, since a BulletEachShot of 0 is accepted by FromJson.
    return {static_cast<std::int32_t>(damageType), Damage, FireInterval, std::max(1, raysPerShot)};
}

}  // namespace Korvane::Tessary
