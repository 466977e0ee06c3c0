#pragma once
// The current peer's input, read the way game code expects (Input::GetAxisRaw("Horizontal"),
// Input::GetTouch(0), Input::SetCursorLocked(true)). InputSystem advances it once a frame, before Update.
#include <string_view>
#include <vector>

#include "engine/core/System.h"
#include "engine/input/InputState.h"

namespace Korvane::Engine {

class Peer;

class Input {
public:
    static InputState& state();  // the current peer's

    static bool GetKey(KeyCode key) { return state().GetKey(key); }
    static bool GetKeyDown(KeyCode key) { return state().GetKeyDown(key); }
    static bool GetKeyUp(KeyCode key) { return state().GetKeyUp(key); }
    static bool GetMouseButton(int button) { return state().GetMouseButton(button); }
    static bool GetMouseButtonDown(int button) { return state().GetMouseButtonDown(button); }
    static bool GetMouseButtonUp(int button) { return state().GetMouseButtonUp(button); }
    static Vector2 mousePosition() { return state().mousePosition(); }
    static float mouseScrollDelta() { return state().mouseScrollDelta(); }
    static int touchCount() { return state().touchCount(); }
    static const Touch& GetTouch(int index) { return state().GetTouch(index); }
    static const std::vector<Touch>& touches() { return state().touches(); }

    // An axis or button name that is not set up logs an error (once per name) and reads 0 / false.
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);

    static void SetCursorLocked(bool locked);  // locks and hides, or frees and shows
    static bool cursorLocked() { return state().cursorLockState == CursorLockMode::Locked; }
};

class InputSystem : public System {
public:
    static constexpr SystemSlot kSlot = SystemSlot::Input;

    void PreUpdate() override;
};

}  // namespace Korvane::Engine
