/*
 * Each frame damps the weapon's pose and the camera's field of view towards targets chosen at the
 * end of the previous Update, so a change of IsAiming starts to show one frame later.
 * FPSAimer_Scope runs that step first and then judges from the new position whether the lens
 * shows.
 */
#include "game/weapons/FPSAimer.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"

namespace Korvane {

using Engine::Vector3;

void FPSAimer::Initialize(Engine::Camera* camera) {
    // Takes the current pose and field of view as the hip values, so call it while not aiming.
    if (Target) {
        OrinPos = Target->localPosition();
        OrinRot = Target->localEulerAngles();
    }
    NextPos = OrinPos;
    NextRot = OrinRot;
    lastEulerAngle = OrinRot;
    cam = camera;
    if (camera) {
        OrinField = camera->fieldOfView;
        nextField = OrinField;
    }
    _isInitialize = true;
}

void FPSAimer::Update() {
    if (!_isInitialize) Initialize(nullptr);
    if (!Target) return;
    const float dt = Engine::Time::deltaTime();
    NextPos = Vector3::SmoothDamp(Target->localPosition(), NextPos, dampPos, delay, dt);
    // Damps from the angles last written; angles read back from a rotation may come in another
    // equivalent form.
    NextRot = {Engine::Mathf::SmoothDamp(lastEulerAngle.x, NextRot.x, dampRot.x, delay, dt),
               Engine::Mathf::SmoothDamp(lastEulerAngle.y, NextRot.y, dampRot.y, delay, dt),
               Engine::Mathf::SmoothDamp(lastEulerAngle.z, NextRot.z, dampRot.z, delay, dt)};
    if (cam) cam->fieldOfView = Engine::Mathf::SmoothDamp(cam->fieldOfView, nextField, dampF, delay, dt);
    Target->SetLocalPosition(NextPos);
    lastEulerAngle = NextRot;
    Target->SetLocalEulerAngles(NextRot);
    NextPos = IsAiming ? aimPos : OrinPos;
    NextRot = IsAiming ? aimRot : OrinRot;
    nextField = IsAiming ? aimField : OrinField;
}

void FPSAimer::OnDisable() {
    if (cam) cam->fieldOfView = OrinField;
}

bool FPSAimer_Scope::IsLenActive() const { return Len && Len->activeSelf(); }

void FPSAimer_Scope::ShowLen(bool show) {
    if (Len) Len->SetActive(show);
    // Update gets here every frame, so the lens state alone decides whether these objects are
    // active.
    for (Engine::SceneObject* o : ObjectsToHideWhileLenActive)
        if (o) o->SetActive(!show);
}

void FPSAimer_Scope::Update() {
    FPSAimer::Update();
    ShowLen(IsAiming && Target && Vector3::Distance(Target->localPosition(), aimPos) <= DistanceToActiveLen);
}

void FPSAimer_Scope::OnDisable() {
    FPSAimer::OnDisable();
    ShowLen(false);
}

}  // namespace Korvane
