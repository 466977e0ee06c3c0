#pragma once
// The accuracy model of a gun: a number on a 0–100 scale (100 = no spread) that worsens with movement,
// air time and firing, and recovers after a pause. Written once and used by every peer that controls a
// gun (the owner's client, the host for a bot).
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace Korvane::Tessary {

// What the movement controller reports about the shooter this frame.
struct GunMotionState {
    bool grounded = true;
    bool crouched = false;
    Engine::Vector3 velocity;  // the body's current 3-D velocity, vertical included
    float targetSpeed = 0;     // the controller's current target speed, units/s
};

class GunAccuracy {
public:
    float UngroundedBasedAccuracy = 80;    // ideal while airborne
    float walkingStartBaseAccuracy = 90;   // ideal standing still, not crouched
    float walkingWorseBaseAccuracy = 70;   // ideal at full target speed, not crouched
    float crouchStartBaseAccuracy = 90;
    float crouchWorseBaseAccuracy = 70;
    float accuracyDecreasedAfterEachShot = 1;
    float accuracyRestoreTimeAfterLastShot = 0.3f;  // seconds of quiet before recovery starts
    float accuracyRestoreSpeed = 150;               // accuracy points per second
    float MaxAccuracyDecreaseWalk = 20;   // shots stop lowering accuracy this far below the ideal
    float MaxAccuracyDecreaseCrouch = 10;
    float aimAccuracy = 95;               // every aimed shot uses this

    float CurrentAccuracy() const { return _currentAccuracy; }
    // Clamped to >= 0.
    void SetCurrentAccuracy(float value) { _currentAccuracy = value < 0 ? 0 : value; }

    // The accuracy the shooter settles at in this motion. Moving faster than the target speed puts it
    // below the "worse" value: the ratio is deliberately not clamped.
    float IdealAccuracy(const GunMotionState& motion) const;

    // Loss at a shot, before its ray is cast.
    void ApplyShot(float ideal, bool crouched, bool aiming);

    // Recovery once a frame after the trigger step; never leaves the accuracy above the ideal.
    void Recover(float ideal, float now, float lastFireTime, float deltaTime);

private:
    float _currentAccuracy = 90;
};

// The unnormalised local shot vector for random draws r1, r2 in [-1, 1]: a square spread in the view plane.
Engine::Vector3 LocalShotVector(float r1, float r2, float accuracy);
// Where a ray along `worldDirection` from `origin` ends when it hits nothing.
Engine::Vector3 MissEndPoint(Engine::Vector3 origin, Engine::Vector3 worldDirection);
// Euler degrees of the rotation that turns world up onto the surface normal (impact effects face out).
Engine::Vector3 ImpactRotationEuler(Engine::Vector3 normal);

}  // namespace Korvane::Tessary
