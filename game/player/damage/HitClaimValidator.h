#pragma once
// The server's check of a hit that a shooting client reports. The client casts its own rays, so the
// server only accepts claims it could have seen happen: a living shooter holding a gun of that kind and
// damage, no more claims than the gun's rate of fire and pellets allow, a target within the ray's reach
// of the shooter's camera, a claimed point on the target's hit box, and a clear line from the camera to
// that point past static geometry — allowing for how far the target may have moved in the latency of
// the positions the server holds. One validator per client connection; it counts what it refused.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/math/Vector.h"

namespace Korvane::Tessary {

// What the server knows of the gun a shooter holds.
struct GunHitProfile {
    std::int32_t damageType = 0;  // the gun's DamageType
    float Damage = 0;             // per hit (per pellet)
    float FireInterval = 0.1f;    // seconds between shots, > 0
    int PelletsPerShot = 1;       // rays per shot, >= 1
};

// Implemented by held equipment that reports hits through the hit command (guns and the shotgun).
class IGunHitProfileSource {
public:
    virtual ~IGunHitProfileSource() = default;
    virtual GunHitProfile HitProfile() const = 0;
};

// A hit command's claim, as received.
struct HitClaim {
    float damage = 0;
    std::int32_t damageType = 0;
    Engine::Vector3 direction;  // the shooter's weapon position minus the hit point
};

// The server's positions when the claim arrives.
struct HitScene {
    Engine::Vector3 shooterCamera;   // world position of the shooter's first-person camera
    Engine::Vector3 targetPosition;  // world position of the target's root
};

struct HitValidationSettings {
    float RayLength = 100;              // units, the reach of a shot
    float MovementAllowance = 0.2f;     // seconds of movement each side may be ahead of the server's view
    float MaxMoveSpeed = 10;            // units/s, the fastest a character moves
    Engine::Vector3 TargetCenterOffset{0, 1, 0};  // from a target's root to its body centre
    float TargetRadius = 1.2f;          // units from the body centre to its farthest hit collider
    // The target's hit box around its root: half its width across the ground and its height, in units.
    float HitBoxHalfWidth = 0.5f;
    float HitBoxHeight = 1.9f;
    // Units beyond the box a claimed point may lie: the shot leaves the weapon, not the camera.
    float HitBoxTolerance = 0.5f;
    float MaxVerticalSpeed = 3;         // units/s a target rises or falls while the claim travels
    float FireRateTolerance = 0.2f;     // claims may come this fraction faster than the interval
    float BurstShots = 2;               // shots' worth of claims that may arrive bunched together
    float DamageTolerance = 1e-3f;      // relative
};

enum class HitRefusal : std::uint8_t {
    None = 0,
    ShooterDead,
    NoGunHeld,
    DamageTypeMismatch,
    DamageAboveGun,
    DamageMismatch,
    FasterThanFireInterval,
    OutOfRange,
    LineOfSightBlocked,
    MalformedClaim,
    OffTarget,
    Count
};

std::string_view ToString(HitRefusal refusal);

class HitClaimValidator {
public:
    // Whether static geometry blocks the straight line between two points.
    using LineBlocked = std::function<bool(Engine::Vector3 from, Engine::Vector3 to)>;

    HitValidationSettings settings;

    // Decides one claim arriving at server time `now` (seconds). `gun` is null when the shooter holds
    // nothing that reports hits. A refused claim is counted; an accepted one uses up rate budget.
    HitRefusal Validate(bool shooterAlive, const GunHitProfile* gun, const HitClaim& claim, const HitScene& scene,
                        float now, const LineBlocked& blocked);

    // Counts a refusal decided before the claim reached Validate (a claim that did not parse).
    void CountRefusal(HitRefusal reason) { Refuse(reason); }

    std::uint64_t refusedCount() const { return refused_; }
    std::uint64_t refusedCount(HitRefusal reason) const { return byReason_[static_cast<std::size_t>(reason)]; }
    std::uint64_t acceptedCount() const { return accepted_; }

private:
    HitRefusal Refuse(HitRefusal reason);
    bool TakeRateBudget(const GunHitProfile& gun, float now);
    bool OnHitBox(Engine::Vector3 point, const HitScene& scene) const;

    // Shots. A budget drained by pellets may round to just below zero, so the first claim has its own flag.
    float budget_ = 0;
    bool haveClaimed_ = false;
    float lastClaimTime_ = 0;
    std::uint64_t refused_ = 0, accepted_ = 0;
    std::array<std::uint64_t, static_cast<std::size_t>(HitRefusal::Count)> byReason_{};
};

}  // namespace Korvane::Tessary
