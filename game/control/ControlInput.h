#pragma once
// The input record of one player controller. Writers (desktop, touch, bots) store raw values; every
// reader sees nothing pressed while IsInputBlocked is set, which only the controller's lock logic writes.
#include "engine/math/Vector.h"

namespace Korvane::Tessary::Control {

class ControlInput {
public:
    bool IsInputBlocked = false;

    // Local frame: x = strafe (right positive), y = 0, z = forward. Components may exceed 1; the movement
    // base clamps the length.
    Engine::Vector3 moveDirection() const { return IsInputBlocked ? Engine::Vector3::zero() : _moveDirection; }
    void SetMoveDirection(Engine::Vector3 value) { _moveDirection = value; }

    bool run() const { return Read(_run); }
    void SetRun(bool value) { _run = value; }
    bool jump() const { return Read(_jump); }
    void SetJump(bool value) { _jump = value; }
    // Held or toggled by the writer.
    bool crouch() const { return Read(_crouch); }
    void SetCrouch(bool value) { _crouch = value; }
    bool IsTriggerPulled() const { return Read(_isTriggerPulled); }
    void SetIsTriggerPulled(bool value) { _isTriggerPulled = value; }
    bool IsAimPressed() const { return Read(_isAimPressed); }
    void SetIsAimPressed(bool value) { _isAimPressed = value; }
    // Writers set it for one frame.
    bool IsReloadPressed() const { return Read(_isReloadPressed); }
    void SetIsReloadPressed(bool value) { _isReloadPressed = value; }

private:
    bool Read(bool raw) const { return !IsInputBlocked && raw; }

    Engine::Vector3 _moveDirection;
    bool _run = false;
    bool _jump = false;
    bool _crouch = false;
    bool _isTriggerPulled = false;
    bool _isAimPressed = false;
    bool _isReloadPressed = false;
};

}  // namespace Korvane::Tessary::Control
