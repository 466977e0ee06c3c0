#pragma once
// Keys, mouse buttons and gamepad controls as the game names them; the SDL mapping lives in SdlInput.cpp.
namespace Korvane::Engine {

enum class KeyCode {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab, Delete, Home, End, PageUp, PageDown, Insert,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, Comma, Period, Slash, Semicolon, Quote, LeftBracket, RightBracket, Backslash, BackQuote,
    KeypadEnter,
    Count
};

// Mouse buttons by index: 0 left, 1 right, 2 middle.
inline constexpr int MouseButtonCount = 5;

enum class GamepadAxis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };

enum class GamepadButton {
    South, East, West, North,  // A, B, X, Y on an Xbox pad
    Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight,
    Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

}  // namespace Korvane::Engine
