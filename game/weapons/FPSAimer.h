#pragma once
// The aim-down-sight pose of a first-person weapon: moves `Target` between its hip pose and the sight pose
// and narrows the player's camera to the aiming field of view, both smoothed. FPSAimer_Scope adds a lens
// that is shown only once the sight has all but arrived, hiding the parts the lens would show through.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class Camera;
class SceneObject;
class Transform;
}  // namespace Korvane::Engine

namespace Korvane {

class FPSAimer : public Engine::Component {
public:
    Engine::Transform* Target = nullptr;  // the weapon model that moves into the sight position
    bool IsAiming = false;                // written every frame by the gun
    Engine::Vector3 aimPos;               // local position of Target while aiming
    Engine::Vector3 aimRot;               // local Euler angles of Target while aiming, degrees
    Engine::Vector3 OrinPos, OrinRot;     // hip pose, captured at initialisation
    Engine::Vector3 lastEulerAngle;       // last Euler angles applied to Target
    float nextField = 60;                 // field-of-view target, degrees
    Engine::Vector3 dampPos, dampRot;     // smoothing velocities
    float dampF = 0.3f;                   // smoothing velocity of the field of view
    float OrinField = 60;                 // field of view when not aiming, captured from the camera
    Engine::Vector3 NextPos, NextRot;     // the pose target, then this frame's smoothed pose

    // Smoothing time of pose and field of view, seconds, >= 0.05.
    float Delay() const { return delay; }
    void SetDelay(float value) { delay = value < 0.05f ? 0.05f : value; }
    // Field of view while aiming, degrees, >= 5.
    float AimField() const { return aimField; }
    void SetAimField(float value) { aimField = value < 5 ? 5 : value; }

    // Captures the hip pose and, with a camera, its field of view. `cam` may be null.
    void Initialize(Engine::Camera* cam);
    Engine::Camera* camera() const { return cam.get(); }
    bool isInitialized() const { return _isInitialize; }

    void Update() override;
    void OnDisable() override;

protected:
    float delay = 0.15f;
    float aimField = 50;
    Engine::Ref<Engine::Camera> cam;
    bool _isInitialize = false;
};

class FPSAimer_Scope : public FPSAimer {
public:
    Engine::SceneObject* Len = nullptr;  // the scope lens view
    float DistanceToActiveLen = 0.02f;   // units from aimPos within which the lens shows
    std::vector<Engine::SceneObject*> ObjectsToHideWhileLenActive;

    bool IsLenActive() const;

    void Update() override;
    void OnDisable() override;

private:
    void ShowLen(bool show);
};

}  // namespace Korvane
