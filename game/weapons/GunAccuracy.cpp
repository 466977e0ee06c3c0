/*
 * Keeps a gun's accuracy number in step with the shooter's motion and shots, and turns it into ray
 * geometry. A shot calls ApplyShot before its ray is cast, and Recover runs later in the same
 * frame, both measured against IdealAccuracy.
 */
#include "game/weapons/GunAccuracy.h"

#include <algorithm>

#include "game/weapons/GunTypes.h"

namespace Korvane::Tessary {

float GunAccuracy::IdealAccuracy(const GunMotionState& motion) const {
    if (!motion.grounded) return UngroundedBasedAccuracy;
    const float start = motion.crouched ? crouchStartBaseAccuracy : walkingStartBaseAccuracy;
    const float worse = motion.crouched ? crouchWorseBaseAccuracy : walkingWorseBaseAccuracy;
    const float speed = motion.velocity.magnitude();
    // A controller that allows no movement (target speed 0) must not turn the ideal into NaN or -inf.
    const float ratio = motion.targetSpeed > 0 ? speed / motion.targetSpeed : 0.f;
    // Linear from start to worse: with 90 and 70, half the target speed gives 90 - 0.5 * 20 = 80.
    return start - ratio * (start - worse);
}

void GunAccuracy::ApplyShot(float ideal, bool crouched, bool aiming) {
    const float maxDecrease = crouched ? MaxAccuracyDecreaseCrouch : MaxAccuracyDecreaseWalk;
    // The limit is tested before the loss, so the last step may pass it: ideal 90, limit 20 and
    // loss 1 take 70.5 to 69.5, then stop.
    if (CurrentAccuracy() > ideal - maxDecrease)
        SetCurrentAccuracy(std::max(CurrentAccuracy() - accuracyDecreasedAfterEachShot, 0.f));
    if (aiming) SetCurrentAccuracy(std::max(aimAccuracy, 0.f));
}

void GunAccuracy::Recover(float ideal, float now, float lastFireTime, float deltaTime) {
    if (now > lastFireTime + accuracyRestoreTimeAfterLastShot && CurrentAccuracy() < ideal) {
        SetCurrentAccuracy(std::max(CurrentAccuracy() + accuracyRestoreSpeed * deltaTime, 0.f));
        if (CurrentAccuracy() > ideal) SetCurrentAccuracy(ideal);
    }
    // A worse ideal applies at once, without the pause. It also pulls an aimed 95 back to an ideal
    // of 90, after the ray has used it.
    if (CurrentAccuracy() > ideal) SetCurrentAccuracy(std::max(ideal, 0.f));
}

Engine::Vector3 LocalShotVector(float r1, float r2, float accuracy) {
    const float spread = 100.f - accuracy;
    return {r1 * spread, r2 * spread, AccuracyReferencing};
}

Engine::Vector3 MissEndPoint(Engine::Vector3 origin, Engine::Vector3 worldDirection) {
    return origin + worldDirection.normalized() * ShotRayLength;
}

Engine::Vector3 ImpactRotationEuler(Engine::Vector3 normal) {
    return Engine::Quaternion::FromToRotation(Engine::Vector3::up(), normal).EulerAngles();
}

}  // namespace Korvane::Tessary
