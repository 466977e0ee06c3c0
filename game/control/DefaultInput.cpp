/*
 * Polls keyboard, mouse and gamepad once a frame and passes the result to the first-person
 * controller: buttons and movement through its input record, the view through SetRotation, and
 * equipment switches as direct calls. OnEnable has to find the controller first; without one,
 * Update does nothing. An open pause menu replaces the whole frame with a cleared record and a
 * free cursor. The last reading is kept in written_, which lets Write leave the touch controls'
 * values alone when both share the record.
 */
#include "game/control/DefaultInput.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "game/control/ControlLocks.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/util/SceneUtilities.h"

namespace Korvane::Tessary::Control {

using Engine::GamepadAxis;
using Engine::GamepadButton;
using Engine::Input;
using Engine::KeyCode;
using Engine::Quaternion;
using Engine::Vector3;

// Corrects by one turn at most, which is enough for small steps per frame. With limits of -360 and
// 360, 359 + 5 = 364 becomes 4, so yaw can go round without end. With pitch limits of -60 and 60,
// 65 simply stops at 60.
float DefaultInput::ClampAngle(float angle, float min, float max) {
    if (angle < -360.f) angle += 360.f;
    if (angle > 360.f) angle -= 360.f;
    return Engine::Mathf::Clamp(angle, min, max);
}

void DefaultInput::OnEnable() {
    Engine::Log::Info("Enabling DefaultInput", this);
    if (!gameControllerManager) gameControllerManager = sceneObject().GetComponentInParent<GameControllerManager>();
    // The controller is fetched here and not again in Update, so the manager must already hold it
    // when this object is activated.
    firstPersonController = gameControllerManager ? gameControllerManager->firstPersonController.get() : nullptr;
    FirstPersonController* controller = firstPersonController.get();
    if (!controller) {
        Utilities::LogUtilities::LogWarning(sceneObject(), "DefaultInput enabled without a first-person controller");
        return;
    }
    // These poses are the zero point of the accumulated angles: Look multiplies its yaw and pitch
    // onto them. In shared mode Look replaces them with identity.
    XoriginalRotation = controller->transform().localRotation();
    YoriginalRotation = controller->cameraTransform ? controller->cameraTransform->localRotation() : Quaternion::identity();
}

void DefaultInput::OnDisable() {
    Engine::Log::Info("Disabling DefaultInput", this);
    Input::SetCursorLocked(false);
}

void DefaultInput::Update() {
    FirstPersonController* controller = firstPersonController.get();
    if (!controller) return;
    ControlInput& inputs = controller->Inputs;
    if (PauseMenuControlLock::Current().IsPauseMenuLockControl) {
        inputs.SetMoveDirection(Vector3::zero());
        inputs.SetRun(false);
        inputs.SetJump(false);
        inputs.SetIsTriggerPulled(false);
        inputs.SetIsReloadPressed(false);
        // The menu's controls need the pointer; the press that closes the menu must not free it afterwards.
        // Beside the touch controls the cursor stays as free as it was.
        Input::SetCursorLocked(false);
        // Restores the wish for a locked cursor, so play resumes locked once the menu closes, even
        // if the player had freed the cursor before.
        if (!SharesRecordWithTouch) IsCursorLocked = true;
        // If Escape closes the menu, its release arrives in a later frame that is no longer
        // paused. This flag makes that one release not count as a toggle.
        unlockKeyHeldThroughPause_ = true;
        // Matches the values cleared above. A key still held when the menu closes then differs
        // from written_ and is written again: with W held, the move (0, 0, 1) is compared with
        // zero.
        written_ = Reading{};
        return;
    }

    // Beside the touch controls a free mouse cursor is for pointing, not looking.
    if (!SharesRecordWithTouch || IsCursorLocked || !Input::state().mousePresent())
        Look(Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y"));
    // The toggle test must come before the flag is cleared below. On the release frame the key is
    // already up, so the other order would let the swallowed release through.
    if (Input::GetKeyUp(unlockCursorKey) && !unlockKeyHeldThroughPause_) IsCursorLocked = !IsCursorLocked;
    if (!Input::GetKey(unlockCursorKey)) unlockKeyHeldThroughPause_ = false;
    // Equipment that takes the screen (the airstrike's map) needs the pointer.
    Input::SetCursorLocked(IsCursorLocked && !controller->IsInputLockByEquipment());

    const Engine::InputState& state = Input::state();
    Reading now;
    now.move = {Input::GetAxisRaw("Horizontal"), 0, Input::GetAxisRaw("Vertical")};
    now.run = Input::GetButton("Fire3");
    now.jump = Input::GetButton("Jump");
    now.crouch = Input::GetKey(KeyCode::LeftControl) || state.GetGamepadButton(GamepadButton::East);
    now.trigger = Input::GetMouseButton(0) || state.GetGamepadAxis(GamepadAxis::TriggerRight) > TriggerThreshold;
    now.aim = Input::GetMouseButton(1) || state.GetGamepadAxis(GamepadAxis::TriggerLeft) > TriggerThreshold;
    // True only in the frame of the press. The next frame reads false, which Write also passes on,
    // so the record holds a one-frame pulse.
    now.reload = Input::GetKeyDown(KeyCode::R) || state.GetGamepadButtonDown(GamepadButton::West);
    Write(now);

    // Switches bypass the input record, so its blocking does not cover them; the controller's
    // methods check for it themselves. Scrolling either way does the same thing.
    if (Input::GetAxis("Mouse ScrollWheel") != 0 || state.GetGamepadButtonDown(GamepadButton::North))
        controller->MainSecondaryEquipmentSwitch();
    if (Input::GetKeyDown(KeyCode::Alpha3) || state.GetGamepadButtonDown(GamepadButton::RightShoulder)) {
        Engine::Log::Info("Switching to third equipment.", this);
        controller->SwitchToThirdEquipment();
    }
}

// Alone, the device sets the view every frame, even without motion. In shared mode a still mouse
// or stick returns early, so it does not overwrite a view being turned by touch.
void DefaultInput::Look(float dx, float dy) {
    if (SharesRecordWithTouch) {
        if (dx == 0 && dy == 0) {
            turning_ = false;
            return;
        }
        if (!turning_) {
            // Continue from wherever the touch controls left the view, with absolute limits.
            XoriginalRotation = Quaternion::identity();
            YoriginalRotation = Quaternion::identity();
            // DeltaAngle maps 0 to 360 onto a signed angle: a yaw of 350 becomes -10. Pitch is
            // negated as well, since a positive camera x angle looks down: x = 20 gives rotationY
            // = -20.
            rotationX = Engine::Mathf::DeltaAngle(0, firstPersonController->transform().localEulerAngles().y);
            const Engine::Transform* camera = firstPersonController->cameraTransform;
            rotationY = camera ? -Engine::Mathf::DeltaAngle(0, camera->localEulerAngles().x) : 0;
            turning_ = true;
        }
    }
    // Input, axis sensitivity and global factor multiply to degrees: 0.1 * 15 * 0.5 turns the view
    // by 0.75 degrees.
    const float look = GameControllerManager::GlobalLookSensitive();
    rotationX = ClampAngle(rotationX + dx * sensitivityX * look, minimumX, maximumX);
    rotationY = ClampAngle(rotationY + dy * sensitivityY * look, minimumY, maximumY);
    firstPersonController->SetRotation(XoriginalRotation * Quaternion::AngleAxis(rotationX, Vector3::up()),
                                       YoriginalRotation * Quaternion::AngleAxis(rotationY, Vector3::left()));
}

// In shared mode a value is written only on change. If touch holds the trigger and the mouse
// button stays up, false equals the stored false and the touch press survives. Pressing and
// releasing the mouse button writes true, then false.
void DefaultInput::Write(const Reading& now) {
    ControlInput& inputs = firstPersonController->Inputs;
    const bool all = !SharesRecordWithTouch;
    if (all || now.move != written_.move) inputs.SetMoveDirection(now.move);
    if (all || now.run != written_.run) inputs.SetRun(now.run);
    if (all || now.jump != written_.jump) inputs.SetJump(now.jump);
    if (all || now.crouch != written_.crouch) inputs.SetCrouch(now.crouch);
    if (all || now.trigger != written_.trigger) inputs.SetIsTriggerPulled(now.trigger);
    if (all || now.aim != written_.aim) inputs.SetIsAimPressed(now.aim);
    if (all || now.reload != written_.reload) inputs.SetIsReloadPressed(now.reload);
    written_ = now;
}

}  // namespace Korvane::Tessary::Control
