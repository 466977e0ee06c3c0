#pragma once
// Weapon sway: the first-person weapon lags behind fast turns. Each frame, after every update, it reads how
// far the body (yaw) and the camera (pitch) turned, scales the turn rate and smooths its own local x and y
// towards it, bounded by MaxMove. Aiming swaps in a tighter parameter set.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class Transform;
}

namespace Korvane {

class WeaponMoveMent : public Engine::Component {
public:
    Engine::Transform* ObserveTargetHori = nullptr;  // whose yaw is observed: the player body
    Engine::Vector3 HoriLastEuler;
    float HoriDeltaRot = 0;                          // degrees, last frame's yaw change
    Engine::Transform* ObserveTargetVer = nullptr;   // whose pitch is observed: the camera
    Engine::Vector3 VerticalLastEuler;
    float VerticalDeltaRot = 0;                      // degrees, last frame's pitch change

    // Each as (horizontal, vertical). Scale: units of offset per degree/s of turn; time: seconds, > 0;
    // max: units, >= 0.
    Engine::Vector2 DefaultMovementScale{-0.0004f, -0.0004f};
    Engine::Vector2 DefaultSmoofTime{0.1f, 0.1f};
    Engine::Vector2 DefaultMaxMove{0.04f, 0.03f};
    Engine::Vector2 ADSMovementScale{-0.0001f, -0.0001f};
    Engine::Vector2 ADSSmoofTime{0.08f, 0.08f};
    Engine::Vector2 ADSMaxMove{0.01f, 0.008f};

    Engine::Vector2 MovementScale = DefaultMovementScale;
    Engine::Vector2 smoofTime = DefaultSmoofTime;
    Engine::Vector2 MaxMove = DefaultMaxMove;
    float speedX = 0, speedY = 0;

    bool IsAimDownSight() const { return _isAimDownSight; }
    // Copies the aiming or the hip set into the active one when the state changes.
    void SetMovementState(bool IsADS);
    void SetADSParameter(Engine::Vector2 movementScale, Engine::Vector2 smoofTime_, Engine::Vector2 maxMove);
    // Makes the active set the default one again (after the template edited the defaults).
    void ResetToDefaultSet();

    void Start() override;
    void LateUpdate() override;

private:
    void CaptureObserved();

    bool _isAimDownSight = false;
};

}  // namespace Korvane
