/*
 * Shifts the weapon's local x and y according to how fast two observed transforms turn. LateUpdate
 * compares their angles with those stored on its previous run, so Start records the first ones.
 * SetMovementState chooses whether the hip or aiming set drives the motion.
 */
#include "game/weapons/WeaponMoveMent.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"

namespace Korvane {

using Engine::Mathf::Clamp;
using Engine::Mathf::SmoothDamp;

namespace {
// Brings a difference of two angles into [-180, 180].
float Wrapped(float degrees) {
    // Going from 350 to 10 degrees gives -340, which becomes the true turn of 20. One correction
    // suffices while both angles lie within the same 360-degree range.
    if (degrees > 180) degrees -= 360;
    if (degrees < -180) degrees += 360;
    return degrees;
}
}  // namespace

void WeaponMoveMent::SetMovementState(bool IsADS) {
    if (IsADS == _isAimDownSight) return;
    MovementScale = IsADS ? ADSMovementScale : DefaultMovementScale;
    smoofTime = IsADS ? ADSSmoofTime : DefaultSmoofTime;
    MaxMove = IsADS ? ADSMaxMove : DefaultMaxMove;
    _isAimDownSight = IsADS;
}

void WeaponMoveMent::SetADSParameter(Engine::Vector2 movementScale, Engine::Vector2 smoofTime_, Engine::Vector2 maxMove) {
    ADSMovementScale = movementScale;
    ADSSmoofTime = smoofTime_;
    ADSMaxMove = maxMove;
    // The active set is a copy, so new aiming values must be written to it too when already
    // aiming.
    if (_isAimDownSight) {
        MovementScale = movementScale;
        smoofTime = smoofTime_;
        MaxMove = maxMove;
    }
}

void WeaponMoveMent::ResetToDefaultSet() {
    MovementScale = DefaultMovementScale;
    smoofTime = DefaultSmoofTime;
    MaxMove = DefaultMaxMove;
    _isAimDownSight = false;
}

void WeaponMoveMent::CaptureObserved() {
    if (ObserveTargetHori) HoriLastEuler = ObserveTargetHori->eulerAngles();
    if (ObserveTargetVer) VerticalLastEuler = ObserveTargetVer->eulerAngles();
}

// The first frame measures turns from where the targets stand, not from zero.
void WeaponMoveMent::Start() { CaptureObserved(); }

void WeaponMoveMent::LateUpdate() {
    const float dt = Engine::Time::deltaTime();
    // Avoids dividing by zero. The stored angles stay as they are, so a turn made meanwhile counts
    // in the next running frame.
    if (dt <= 0) return;
    float h = 0, v = 0;
    if (ObserveTargetHori) {
        const Engine::Vector3 now = ObserveTargetHori->eulerAngles();
        h = Wrapped(now.y - HoriLastEuler.y);
        HoriLastEuler = now;
    }
    if (ObserveTargetVer) {
        const Engine::Vector3 now = ObserveTargetVer->eulerAngles();
        v = Wrapped(now.x - VerticalLastEuler.x);
        VerticalLastEuler = now;
    }
    HoriDeltaRot = h;
    VerticalDeltaRot = v;
    h = h / dt * MovementScale.x;
    v = v / dt * MovementScale.y;
    Engine::Vector3 p = transform().localPosition();
    // The limit applies to the target, not the position: at the default hip scale, 100 degrees/s
    // gives -0.04, exactly the limit. Without turning the target is 0 and the weapon drifts back.
    p.x = SmoothDamp(p.x, Clamp(h, -MaxMove.x, MaxMove.x), speedX, smoofTime.x, dt);
    p.y = SmoothDamp(p.y, Clamp(v, -MaxMove.y, MaxMove.y), speedY, smoofTime.y, dt);
    transform().SetLocalPosition(p);
}

}  // namespace Korvane
