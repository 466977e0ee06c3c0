/*
 * Judges a claim through a chain of checks in which the first failure decides the reason and is
 * counted. Checks on the claim and the gun come first, then the rate budget, then geometry, with
 * the line-of-sight callback last. The budget persists between calls, so Validate must see the
 * claims of one shooter in order of arrival.
 */
#include "game/player/damage/HitClaimValidator.h"

#include <algorithm>
#include <cmath>

namespace Korvane::Tessary {

using Engine::Vector3;

std::string_view ToString(HitRefusal refusal) {
    switch (refusal) {
        case HitRefusal::None: return "accepted";
        case HitRefusal::ShooterDead: return "shooter is dead";
        case HitRefusal::NoGunHeld: return "shooter holds no gun";
        case HitRefusal::DamageTypeMismatch: return "damage type is not the held gun's";
        case HitRefusal::DamageAboveGun: return "damage above the held gun's";
        case HitRefusal::DamageMismatch: return "damage is not the held gun's";
        case HitRefusal::FasterThanFireInterval: return "hits faster than the gun's fire interval";
        case HitRefusal::OutOfRange: return "target out of range";
        case HitRefusal::LineOfSightBlocked: return "target not in sight";
        case HitRefusal::MalformedClaim: return "malformed claim";
        case HitRefusal::OffTarget: return "claimed point is not on the target";
        case HitRefusal::Count: break;
    }
    return "unknown";
}

// Keeps the total and the per-reason count in step, and hands the reason back so that a check can
// count and return in one statement.
HitRefusal HitClaimValidator::Refuse(HitRefusal reason) {
    ++refused_;
    ++byReason_[static_cast<std::size_t>(reason)];
    return reason;
}

HitRefusal HitClaimValidator::Validate(bool shooterAlive, const GunHitProfile* gun, const HitClaim& claim,
                                       const HitScene& scene, float now, const LineBlocked& blocked) {
    // This must come first: a NaN damage compares false both ways and would slip through the two
    // damage limits below.
    if (!std::isfinite(claim.damage) || !claim.direction.IsFinite()) return Refuse(HitRefusal::MalformedClaim);
    if (!shooterAlive) return Refuse(HitRefusal::ShooterDead);
    if (!gun) return Refuse(HitRefusal::NoGunHeld);
    if (claim.damageType != gun->damageType) return Refuse(HitRefusal::DamageTypeMismatch);
    // Relative for larger damage, absolute below 1: a gun of 25 allows 0.025 either way, one of
    // 0.5 allows 0.001.
    const float tolerance = settings.DamageTolerance * std::max(1.f, std::fabs(gun->Damage));
    if (claim.damage > gun->Damage + tolerance) return Refuse(HitRefusal::DamageAboveGun);
    if (claim.damage < gun->Damage - tolerance) return Refuse(HitRefusal::DamageMismatch);
    // The budget is charged before the geometry checks, so a claim later refused for range, aim or
    // sight has still used its share.
    if (!TakeRateBudget(*gun, now)) return Refuse(HitRefusal::FasterThanFireInterval);

    // Both the shooter and the target may be this far from where the server last saw them.
    const float allowance = 2.f * settings.MaxMoveSpeed * settings.MovementAllowance;
    // With the default settings this is 100 + 1.2 + 4 = 105.2 units.
    const float reach = settings.RayLength + settings.TargetRadius + allowance;
    const Vector3 centre = scene.targetPosition + settings.TargetCenterOffset;
    if (Vector3::Distance(scene.shooterCamera, centre) > reach) return Refuse(HitRefusal::OutOfRange);
    if (claim.direction.magnitude() > reach) return Refuse(HitRefusal::OutOfRange);
    // The direction runs from the hit point to the shooter, so subtracting it leads back to the
    // hit: camera (0, 1.6, 0) and direction (0, 0.6, -20) give (0, 1, 20).
    const Vector3 claimedPoint = scene.shooterCamera - claim.direction;
    if (!OnHitBox(claimedPoint, scene)) return Refuse(HitRefusal::OffTarget);
    if (blocked && blocked(scene.shooterCamera, claimedPoint)) return Refuse(HitRefusal::LineOfSightBlocked);
    ++accepted_;
    return HitRefusal::None;
}

// The budget is counted in shots and refills by one per shortened interval: 0.1 s at a tolerance
// of 0.2 becomes 0.08 s. The first claim starts with a full burst.
bool HitClaimValidator::TakeRateBudget(const GunHitProfile& gun, float now) {
    const float interval = std::max(gun.FireInterval, 1e-3f) * (1.f - settings.FireRateTolerance);
    if (!haveClaimed_) {
        haveClaimed_ = true;
        budget_ = settings.BurstShots;
    } else {
        // A clock that steps back counts as no time passed instead of draining the budget.
        const float elapsed = std::max(0.f, now - lastClaimTime_);
        budget_ = std::min(settings.BurstShots, budget_ + elapsed / interval);
    }
    lastClaimTime_ = now;
    // Each pellet pays its part of a shot: with 8 pellets a claim costs 0.125, so a budget of 2
    // covers 16 claims. The small margin below absorbs rounding in these fractions.
    const float cost = 1.f / static_cast<float>(std::max(1, gun.PelletsPerShot));
    if (budget_ + 1e-4f < cost) return false;
    budget_ -= cost;
    return true;
}

// The box follows the world axes and ignores the target's rotation. By default it reaches 0.5 +
// 0.5 + 2 = 3 units to each side, and from 1.1 below the root to 1.9 + 1.1 = 3 above it.
bool HitClaimValidator::OnHitBox(Vector3 point, const HitScene& scene) const {
    const Vector3 local = point - scene.targetPosition;
    const float across = settings.HitBoxHalfWidth + settings.HitBoxTolerance + settings.MaxMoveSpeed * settings.MovementAllowance;
    const float vertical = settings.HitBoxTolerance + settings.MaxVerticalSpeed * settings.MovementAllowance;
    return std::fabs(local.x) <= across && std::fabs(local.z) <= across && local.y >= -vertical &&
           local.y <= settings.HitBoxHeight + vertical;
}

}  // namespace Korvane::Tessary
