#pragma once
// The desktop device: keyboard, mouse and gamepad into the input record, and look with cursor locking.
//
//   move        W A S D / arrows, left stick          ("Horizontal", "Vertical")
//   look        mouse, right stick                    ("Mouse X", "Mouse Y")
//   run         Left Shift, left stick click          ("Fire3")
//   jump        Space, gamepad South                  ("Jump")
//   crouch      Left Control, gamepad East (held)
//   fire / aim  left / right mouse button, right / left trigger
//   reload      R, gamepad West
//   switch      mouse wheel, gamepad North; third item: 3, right shoulder
//   cursor      Escape toggles the lock
//
// Beside the touch controls (a phone with a gamepad, or touch forced on a desktop) the device shares the
// input record: it writes a value only when its own reading of it changes, and turns the view only while
// its look input moves (from the pose the touch controls left); the cursor starts free there, and the
// mouse looks only once Escape has locked it.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/input/KeyCode.h"
#include "engine/math/Quaternion.h"

namespace Korvane::Tessary::Control {

class FirstPersonController;
class GameControllerManager;

class DefaultInput : public Engine::Component {
public:
    static constexpr float TriggerThreshold = 0.5f;  // trigger travel (0–1) that counts as pressed

    Engine::Ref<GameControllerManager> gameControllerManager;
    Engine::Ref<FirstPersonController> firstPersonController;
    float sensitivityX = 15;
    float sensitivityY = 15;
    float minimumX = -360;
    float maximumX = 360;
    float minimumY = -60;
    float maximumY = 60;
    float rotationX = 0;  // accumulated yaw, degrees
    float rotationY = 0;  // accumulated pitch, degrees; positive looks up
    Engine::Quaternion XoriginalRotation;
    Engine::Quaternion YoriginalRotation;
    Engine::KeyCode unlockCursorKey = Engine::KeyCode::Escape;
    bool IsCursorLocked = true;
    bool SharesRecordWithTouch = false;

    // Adds 360 below -360, subtracts 360 above 360, then clamps to [min, max].
    static float ClampAngle(float angle, float min, float max);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Reading {
        Engine::Vector3 move;
        bool run = false, jump = false, crouch = false, trigger = false, aim = false, reload = false;
    };
    void Look(float dx, float dy);
    void Write(const Reading& now);

    Reading written_;      // what the shared record last got from this device
    bool turning_ = false;  // the look input moved last frame
    bool unlockKeyHeldThroughPause_ = false;  // the unlock key went down while the pause menu was open
};

}  // namespace Korvane::Tessary::Control
