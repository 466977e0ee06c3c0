#pragma once
// The input of one peer: keyboard, mouse, touches, gamepads and the named axes and buttons built on them.
//
// Events are queued as they arrive (from SDL through SdlInput, or injected by tests) and applied together
// at the start of the next frame (BeginFrame, run by InputSystem before Update), so every reader in a
// frame sees the same state and "pressed this frame" lasts exactly one frame.
//
// Coordinates are pixels with the origin at the bottom left of the window, y up.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/KeyCode.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {

struct Touch {
    int fingerId = -1;         // small, reused once the finger is up
    Vector2 position;          // pixels, origin bottom left
    Vector2 deltaPosition;     // pixels moved since the last frame
    TouchPhase phase = TouchPhase::Began;
};

enum class CursorLockMode { None, Locked };

// Where a named axis or button reads from. Keys give -1/0/+1 with smoothing (sensitivity and gravity in
// units per second); mouse sources add the frame's movement times `mouseScale`; a gamepad axis adds its
// deflection past `deadZone` (times `gamepadScale`, per second of the frame when `gamepadPerSecond`).
struct AxisDefinition {
    enum class Mouse { None, X, Y, Wheel };

    std::string name;
    std::vector<KeyCode> positiveKeys, negativeKeys;
    std::vector<GamepadButton> positiveButtons, negativeButtons;
    std::optional<GamepadAxis> gamepadAxis;
    float gamepadScale = 1;        // -1 inverts (SDL's stick y grows downward)
    bool gamepadPerSecond = false; // scale by the frame time (a stick standing in for mouse movement)
    float deadZone = 0.19f;        // [0, 1)
    Mouse mouse = Mouse::None;
    float mouseScale = 0.1f;       // per pixel (or per wheel notch)
    float sensitivity = 3;         // units per second toward a pressed key's value, > 0
    float gravity = 3;             // units per second back to 0 when released, > 0
    bool snap = true;              // pressing the opposite key jumps to 0 first
};

class InputState {
public:
    InputState();

    // ---- Event injection (queued until the next BeginFrame) ----
    void KeyDown(KeyCode key, bool repeat = false);
    void KeyUp(KeyCode key);
    void Text(std::string_view utf8);
    void MouseMove(Vector2 position);                    // absolute; the delta is the change
    void MouseMoveRelative(Vector2 delta);               // relative mode: the position stays
    void MouseButtonDown(int button, Vector2 position);  // button 0 left, 1 right, 2 middle
    void MouseButtonUp(int button, Vector2 position);
    void MouseWheel(float notches);                      // positive away from the user
    void TouchBegan(int fingerId, Vector2 position);
    void TouchMoved(int fingerId, Vector2 position);
    void TouchEnded(int fingerId, Vector2 position);
    void TouchCanceled(int fingerId);
    void GamepadConnected(int id);
    void GamepadDisconnected(int id);
    void GamepadAxisMoved(int id, GamepadAxis axis, float value);  // sticks -1..1, triggers 0..1
    void GamepadButtonDown(int id, GamepadButton button);
    void GamepadButtonUp(int id, GamepadButton button);
    // Window lost focus: everything held is released.
    void ReleaseAll();

    // Applies the queued events; `unscaledDeltaTime` (s, >= 0) drives axis smoothing.
    void BeginFrame(float unscaledDeltaTime);

    // ---- Keyboard ----
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool anyKey() const;
    bool anyKeyDown() const;
    // Text typed this frame, UTF-8.
    const std::string& inputString() const { return text_; }
    // Every key press of this frame in order, key repeats included (for text editing).
    const std::vector<KeyCode>& keyPresses() const { return presses_; }

    // ---- Mouse ----
    Vector2 mousePosition() const { return mousePosition_; }
    Vector2 mouseDelta() const { return mouseDelta_; }
    float mouseScrollDelta() const { return wheel_; }
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    bool mousePresent() const { return mousePresent_; }

    // Cursor lock and visibility as the game asks for them; the window layer applies them.
    CursorLockMode cursorLockState = CursorLockMode::None;
    bool cursorVisible = true;
    // A text field has focus (phones show their on-screen keyboard).
    bool textInputWanted = false;

    // ---- Touches ----
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int index) const { return touches_.at(static_cast<std::size_t>(index)); }
    const std::vector<Touch>& touches() const { return touches_; }

    // ---- Gamepads (all connected pads together) ----
    int gamepadCount() const { return static_cast<int>(pads_.size()); }
    float GetGamepadAxis(GamepadAxis axis) const;
    bool GetGamepadButton(GamepadButton button) const;
    bool GetGamepadButtonDown(GamepadButton button) const;

    // ---- Named axes and buttons ----
    // "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Fire3", "Jump" exist from the
    // start; SetAxis adds or replaces one.
    void SetAxis(AxisDefinition definition);
    bool HasAxis(std::string_view name) const { return Find(name) != nullptr; }
    // The definition of a named axis, or null.
    const AxisDefinition* GetAxisDefinition(std::string_view name) const {
        const Axis* a = Find(name);
        return a ? &a->def : nullptr;
    }
    float GetAxis(std::string_view name) const;     // smoothed
    float GetAxisRaw(std::string_view name) const;  // keys as -1/0/+1, no smoothing
    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;

private:
    enum class EventKind {
        KeyDown, KeyUp, Text, MouseMove, MouseRelative, MouseDown, MouseUp, Wheel,
        TouchBegan, TouchMoved, TouchEnded, TouchCanceled,
        PadConnected, PadDisconnected, PadAxis, PadDown, PadUp, ReleaseAll
    };
    struct EventArgs {
        EventKind kind;
        int code = 0;
        int sub = 0;
        Vector2 vec{};
        float value = 0;
    };
    struct Event {
        EventKind kind = EventKind::KeyDown;
        int code = 0;  // key, button, finger or pad id
        int sub = 0;   // gamepad axis or button; key repeat flag
        Vector2 vec;
        float value = 0;
        std::string text;
    };
    struct Pad {
        int id = 0;
        std::array<float, static_cast<int>(GamepadAxis::Count)> axes{};
        std::array<bool, static_cast<int>(GamepadButton::Count)> held{}, down{}, up{};
    };
    struct Axis {
        AxisDefinition def;
        float value = 0;  // smoothed key part
    };

    void Push(EventArgs args);
    void Apply(const Event& e);
    Touch* FindTouch(int fingerId);
    Pad* FindPad(int id);
    const Axis* Find(std::string_view name) const;
    float KeyTarget(const AxisDefinition& d) const;
    float ExtraSources(const AxisDefinition& d) const;
    void SetKey(KeyCode key, bool down, bool repeat);

    static constexpr int KeyCount = static_cast<int>(KeyCode::Count);
    std::vector<Event> queue_;
    std::vector<Event> deferred_;  // touch ends that arrived in the frame their touch began
    std::array<bool, KeyCount> keyHeld_{}, keyDown_{}, keyUp_{};
    std::vector<KeyCode> presses_;
    std::string text_;
    Vector2 mousePosition_, mouseDelta_;
    float wheel_ = 0;
    bool mousePresent_ = false;
    std::array<bool, MouseButtonCount> mouseHeld_{}, mouseDown_{}, mouseUp_{};
    std::vector<Touch> touches_;
    std::vector<int> beganThisFrame_;
    std::vector<Pad> pads_;
    std::vector<Axis> axes_;
    float frameDelta_ = 0;
};

}  // namespace Korvane::Engine
