/*
 * Turns the input record into movement, view and animation of one player body. HandleInput copies
 * the record into the movement base and decides whether the player runs; CalcDesiredVelocity later
 * turns that state into a world velocity. Locks from the server and from equipment meet in a
 * single blocked flag, which silences the record's readers, the view setters and the equipment
 * switches alike. The speed settings and modifiers gathered here feed both the target speed and
 * the movement limits, so the two rest on the same numbers.
 */
#include "game/control/FirstPersonController.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/math/Mathf.h"
#include "game/control/IEquipmentSwitchRequests.h"

namespace Korvane::Tessary::Control {

using Engine::Quaternion;
using Engine::Vector3;

void FirstPersonController::SetIsInputLockByServer(bool value) {
    _IsInputLockByServer = value;
    UpdateInputLockingState();
}

void FirstPersonController::SetIsInputLockByEquipment(bool value) {
    _IsInputLockByEquipment = value;
    UpdateInputLockingState();
}

void FirstPersonController::UpdateInputLockingState() {
    // Both locks are stored apart and combined here, so releasing one does not free the controls
    // while the other still holds. Code that wrote the blocked flag directly would lose its value
    // at the next lock change.
    Inputs.IsInputBlocked = _IsInputLockByServer || _IsInputLockByEquipment;
}

void FirstPersonController::MainSecondaryEquipmentSwitch() {
    // A switch is a direct call that never passes through the record's blocked readers, so the
    // lock has to be tested here.
    if (Inputs.IsInputBlocked) return;
    if (auto* switcher = sceneObject().GetComponent<IEquipmentSwitchRequests>()) switcher->CmdMainSecondarySwitch();
}

void FirstPersonController::SwitchToThirdEquipment() {
    if (Inputs.IsInputBlocked) return;
    if (auto* switcher = sceneObject().GetComponent<IEquipmentSwitchRequests>()) switcher->CmdSwitchToThird();
}

void FirstPersonController::PressReload() { StartRoutine(ReloadClicked()); }

// Sets the raw flag, waits for the next frame and clears it, so a single call acts like a key
// press. While input is blocked the pulse still runs, but readers see false.
Engine::Routine FirstPersonController::ReloadClicked() {
    Inputs.SetIsReloadPressed(true);
    co_await Engine::Wait::NextFrame();
    Inputs.SetIsReloadPressed(false);
}

void FirstPersonController::SetRotation(Vector3 bodyRotation, Vector3 cameraRotation) {
    if (Inputs.IsInputBlocked) return;
    transform().SetLocalEulerAngles(bodyRotation);
    if (cameraTransform) cameraTransform->SetLocalEulerAngles(cameraRotation);
}

// A rotation that arrives while input is blocked is dropped, not stored for later. The body takes
// the yaw even when there is no camera to pitch.
void FirstPersonController::SetRotation(Quaternion bodyRotation, Quaternion cameraRotation) {
    if (Inputs.IsInputBlocked) return;
    transform().SetLocalRotation(bodyRotation);
    if (cameraTransform) cameraTransform->SetLocalRotation(cameraRotation);
}

MovementSettings FirstPersonController::movementSettings() const {
    MovementSettings s;
    s.forwardSpeed = _forwardSpeed;
    s.backwardSpeed = _backwardSpeed;
    s.strafeSpeed = _strafeSpeed;
    s.runSpeedMultiplier = _runSpeedMultiplier;
    s.crouchSpeedMultiplier = _crouchSpeedMultiplier;
    // Gravity's y points down and is negative, so the sign is flipped: -9.81 becomes 9.81. Jump
    // height, slope and step keep the defaults of the struct if there is no movement body.
    s.gravity = -Engine::Physics::gravity().y;
    if (const Engine::CharacterMovement* body = movement()) {
        s.jumpHeight = body->jumpHeight;
        s.maxSlopeAngle = body->maxSlopeAngle;
        s.stepHeight = body->stepHeight;
    }
    return s;
}

MovementModifiers FirstPersonController::movementModifiers() const {
    // Values are given by position, so their order must match the fields of MovementModifiers.
    // Either run lock is enough to forbid running.
    return {EquipmentSpeedMultiplier, ServerSpeedDebuffMultiplier, IsRunLockByEquipment || IsRunLockByServer};
}

float FirstPersonController::GetTargetSpeed() const {
    return TargetSpeed(movementSettings(), movementModifiers(), moveDirection(), isCrouching(), IsRunning);
}

Vector3 FirstPersonController::CalcDesiredVelocity() {
    // The speed is worked out anew on each call, so a changed factor, crouch or run state counts
    // from the next step. The local velocity is then turned by the body's rotation.
    SetSpeed(GetTargetSpeed());
    return transform().TransformDirection(DesiredVelocity());
}

void FirstPersonController::HandleInput() {
    SetMoveDirection(Inputs.moveDirection());
    SetJump(Inputs.jump());
    const bool wantCrouch = Inputs.crouch();
    SetCrouch(wantCrouch);
    IsRunning = Inputs.run();
    // Running needs a forward component: (1, 0, 0) is a plain strafe and walks, while (1, 0, 0.2)
    // may run. The crouch request is tested instead of the crouched state, so running ends as soon
    // as crouch is pressed.
    if (IsRunLockByEquipment || IsRunLockByServer || wantCrouch || moveDirection().z <= 0) IsRunning = false;
}

// RotateView is empty in this class, since the view arrives through SetRotation; a subclass can
// override it to turn the view itself.
void FirstPersonController::UpdateRotation() { RotateView(); }

void FirstPersonController::Animate() {
    if (!animator) return;
    const Vector3 v = transform().InverseTransformDirection(playerRigidbody ? playerRigidbody->velocity() : Vector3::zero());
    // Height change counts as forward speed, so walking up a slope does not slow the animation: y
    // = 3 and z = 4 give 5, or 1.25 after dividing by a full speed of 4. The length has no sign,
    // so z supplies it for walking backwards.
    float fwd = Vector3(0, v.y, v.z).magnitude();
    if (v.z < 0) fwd = -fwd;
    const bool crouched = isCrouching();
    const float dt = Engine::Time::deltaTime();
    animator->SetFloat(animatorVerticalPar, fwd / (crouched ? CrouchVerFullAnimSpeed : WalkVerFullAnimSpeed),
                       AnimatorDampTime, dt);
    animator->SetFloat(animatorHorizontalPar, v.x / (crouched ? CrouchHorFullAnimSpeed : WalkHorFullAnimSpeed),
                       AnimatorDampTime, dt);
    // Without a movement body the character counts as falling.
    animator->SetBool(animatorIsFallingPar, !(movement() && movement()->isGrounded()));
    animator->SetBool(animatorIsCrouchPar, crouched);
    float pitch = cameraTransform ? cameraTransform->localEulerAngles().x : 0.f;
    // Euler angles run from 0 to 360, so looking up by 10 degrees reads as 350. This makes it -10,
    // and the negation below sends 10 to the animator.
    if (pitch > 180.f) pitch -= 360.f;
    animator->SetFloat(animatorVerAimAnglePar, -pitch);
}

void FirstPersonController::AnimateView() {
    if (!cameraTransform) return;
    float h = cameraOriginHeight;
    // The eye height shrinks in proportion to the body: an eye at 1.6 with heights of 2 standing
    // and 1.2 crouching goes to 0.96. The height test avoids a division by zero, and the clamp
    // keeps the crouched eye from rising above the standing one.
    if (isCrouching() && standingHeight() > 0)
        h = cameraOriginHeight * Engine::Mathf::Clamp(crouchingHeight() / standingHeight(), 0.f, 1.f);
    cameraTransform->SetLocalPosition(Vector3::MoveTowards(cameraTransform->localPosition(), Vector3(0, h, 0),
                                                           CameraHeightSpeed * Engine::Time::deltaTime()));
}

void FirstPersonController::OnCreated() {
    playerRigidbody = body();
    // The standing eye height is read once, before AnimateView starts moving the camera. The
    // camera must be assigned by then, or the field keeps the value it had.
    if (cameraTransform) cameraOriginHeight = cameraTransform->localPosition().y;
}

void FirstPersonController::LateUpdate() { AnimateView(); }

}  // namespace Korvane::Tessary::Control
