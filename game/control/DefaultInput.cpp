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

float DefaultInput::ClampAngle(float angle, float min, float max) {
    if (angle < -360.f) angle += 360.f;
    if (angle > 360.f) angle -= 360.f;
    return Engine::Mathf::Clamp(angle, min, max);
}

void DefaultInput::OnEnable() {
    Engine::Log::Info("Enabling DefaultInput", this);
    if (!gameControllerManager) gameControllerManager = sceneObject().GetComponentInParent<GameControllerManager>();
    firstPersonController = gameControllerManager ? gameControllerManager->firstPersonController.get() : nullptr;
    FirstPersonController* controller = firstPersonController.get();
    if (!controller) {
        Utilities::LogUtilities::LogWarning(sceneObject(), "DefaultInput enabled without a first-person controller");
        return;
    }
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
        Input::SetCursorLocked(false);
        IsCursorLocked = true;
        unlockKeyHeldThroughPause_ = true;
        return;
    }

    const float look = GameControllerManager::GlobalLookSensitive();
    rotationX = ClampAngle(rotationX + Input::GetAxis("Mouse X") * sensitivityX * look, minimumX, maximumX);
    rotationY = ClampAngle(rotationY + Input::GetAxis("Mouse Y") * sensitivityY * look, minimumY, maximumY);
    controller->SetRotation(XoriginalRotation * Quaternion::AngleAxis(rotationX, Vector3::up()),
                            YoriginalRotation * Quaternion::AngleAxis(rotationY, Vector3::left()));

    if (Input::GetKeyUp(unlockCursorKey) && !unlockKeyHeldThroughPause_) IsCursorLocked = !IsCursorLocked;
    if (!Input::GetKey(unlockCursorKey)) unlockKeyHeldThroughPause_ = false;
    // Equipment that takes the screen (the airstrike's map) needs the pointer.
    Input::SetCursorLocked(IsCursorLocked && !controller->IsInputLockByEquipment());

    const Engine::InputState& state = Input::state();
    inputs.SetMoveDirection({Input::GetAxisRaw("Horizontal"), 0, Input::GetAxisRaw("Vertical")});
    inputs.SetRun(Input::GetButton("Fire3"));
    inputs.SetJump(Input::GetButton("Jump"));
    inputs.SetCrouch(Input::GetKey(KeyCode::LeftControl) || state.GetGamepadButton(GamepadButton::East));
    inputs.SetIsTriggerPulled(Input::GetMouseButton(0) ||
                              state.GetGamepadAxis(GamepadAxis::TriggerRight) > TriggerThreshold);
    inputs.SetIsAimPressed(Input::GetMouseButton(1) || state.GetGamepadAxis(GamepadAxis::TriggerLeft) > TriggerThreshold);
    inputs.SetIsReloadPressed(Input::GetKeyDown(KeyCode::R) || state.GetGamepadButtonDown(GamepadButton::West));

    if (Input::GetAxis("Mouse ScrollWheel") != 0 || state.GetGamepadButtonDown(GamepadButton::North))
        controller->MainSecondaryEquipmentSwitch();
    if (Input::GetKeyDown(KeyCode::Alpha3) || state.GetGamepadButtonDown(GamepadButton::RightShoulder)) {
        Engine::Log::Info("Switching to third equipment.", this);
        controller->SwitchToThirdEquipment();
    }
}

}  // namespace Korvane::Tessary::Control
