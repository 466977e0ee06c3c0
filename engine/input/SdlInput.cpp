/*
 * Turns SDL events into calls on a shared InputState, and pushes that state's cursor and
 * text-input wishes back to SDL. Handle is the inbound path: it translates key codes, coordinates
 * and finger ids before passing an event on. Apply is the outbound path: it compares the wishes
 * with what was last sent and calls SDL only on a change. The InputState is held by reference and
 * the window by plain pointer, so both must outlive this object.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

namespace Korvane::Engine {

// Owns one opened pad: destroying the entry closes the SDL handle. The id is SDL's joystick
// instance id, which later axis, button and removal events carry.
struct SdlInput::Controller {
    SDL_GameController* handle = nullptr;
    SDL_JoystickID id = -1;
    ~Controller() {
        if (handle) SDL_GameControllerClose(handle);
    }
};

SdlInput::SdlInput(InputState& state, SDL_Window* window) : state_(state), window_(window) {
    // Touches are handled as touches; SDL's synthetic mouse events from fingers would count twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The reverse direction: a real mouse must not produce finger events either.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Defaulted here and not in the header because unique_ptr needs the complete Controller type to
// delete it.
SdlInput::~SdlInput() = default;

// Scancodes name physical key positions, so bindings keep their place on other keyboard layouts.
// The range arithmetic needs the letters, digits and F keys to stay consecutive in KeyCode;
// unlisted keys give None.
KeyCode SdlInput::FromScancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sc - SDL_SCANCODE_A));
    // SDL orders the digits 1 to 9 and then 0, while KeyCode starts at Alpha0, so 0 is mapped
    // separately in the switch.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
    case SDL_SCANCODE_0: return KeyCode::Alpha0;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_RETURN: return KeyCode::Return;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_AC_BACK: return KeyCode::Escape;  // Android back button
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
    case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
    case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
    case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
    case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
    case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
    case SDL_SCANCODE_UP: return KeyCode::UpArrow;
    case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
    case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
    case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
    case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
    case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
    default: return KeyCode::None;
    }
}

// Scales to drawable pixels and flips y to count from the bottom. With an 800x600 window and a
// 1600x1200 drawable, (100, 50) becomes (200, 1200 - 100) = (200, 1100).
Vector2 SdlInput::WindowPoint(float x, float y) const {
    // SDL reports window units; the game works in drawable pixels (they differ on high-density screens).
    int w = 0, h = 0, pw = 0, ph = 0;
    if (window_) {
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GL_GetDrawableSize(window_, &pw, &ph);
    }
    // An unknown or zero size falls back to a scale of 1, which also avoids dividing by zero.
    float sx = w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.f;
    float sy = h > 0 && ph > 0 ? static_cast<float>(ph) / static_cast<float>(h) : 1.f;
    return {x * sx, static_cast<float>(ph > 0 ? ph : h) - y * sy};
}

// Maps SDL's arbitrary finger ids to small stable slots. The lowest free slot is reused: if
// fingers hold 0 and 1 and the first lifts, the next finger gets 0 while the other stays 1.
// Entries are marked unused and not erased, since erasing would renumber fingers still down.
int SdlInput::FingerSlot(std::int64_t touchId, std::int64_t fingerId, bool create) {
    for (std::size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i].used && fingers_[i].touch == touchId && fingers_[i].finger == fingerId)
            return static_cast<int>(i);
    if (!create) return -1;
    for (std::size_t i = 0; i < fingers_.size(); ++i) {
        if (!fingers_[i].used) {
            fingers_[i] = {touchId, fingerId, true};
            return static_cast<int>(i);
        }
    }
    fingers_.push_back({touchId, fingerId, true});
    return static_cast<int>(fingers_.size() - 1);
}

bool SdlInput::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        KeyCode key = FromScancode(e.key.keysym.scancode);
        // An unmapped key still counts as an input event, so the caller gets true.
        if (key == KeyCode::None) return true;
        if (e.type == SDL_KEYDOWN) state_.KeyDown(key, e.key.repeat != 0);
        else state_.KeyUp(key);
        return true;
    }
    case SDL_TEXTINPUT: state_.Text(e.text.text); return true;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
        // In relative mode only the deltas matter. They skip WindowPoint's scaling, but y is still
        // negated because SDL counts it downwards.
        if (SDL_GetRelativeMouseMode()) {
            state_.MouseMoveRelative({static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)});
        } else {
            state_.MouseMove(WindowPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        }
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return true;
        // SDL numbers middle 2 and right 3, the game right 1 and middle 2, so these are swapped;
        // the extra buttons 4 and 5 become 3 and 4.
        int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button - 1;
        // A locked cursor has no useful window position, so the click is reported at the last
        // known one.
        Vector2 p = SDL_GetRelativeMouseMode() ? state_.mousePosition()
                                               : WindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.type == SDL_MOUSEBUTTONDOWN) state_.MouseButtonDown(b, p);
        else state_.MouseButtonUp(b, p);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        float y = static_cast<float>(e.wheel.y);
        // A flipped wheel reports reversed values; negating restores the usual direction, so -1
        // becomes 1.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        state_.MouseWheel(y);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        int w = 0, h = 0;
        if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
        // Finger positions are fractions of the window from the top left. On a 1600x1200 drawable,
        // (0.25, 0.25) becomes (400, 900).
        Vector2 p{e.tfinger.x * static_cast<float>(w), (1.f - e.tfinger.y) * static_cast<float>(h)};
        // Only a finger-down may claim a slot; a move or lift of an unknown finger gets -1 and is
        // dropped.
        int slot = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (slot < 0) return true;
        if (e.type == SDL_FINGERDOWN) state_.TouchBegan(slot, p);
        else if (e.type == SDL_FINGERMOTION) state_.TouchMoved(slot, p);
        else {
            state_.TouchEnded(slot, p);
            // Freed after TouchEnded, so the slot can go to the next finger that lands.
            fingers_[static_cast<std::size_t>(slot)].used = false;
        }
        return true;
    }
    case SDL_CONTROLLERDEVICEADDED: {
        // In the added event, which is a device index; in the other controller events it is the
        // instance id. The id is therefore read from the opened pad.
        SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
        if (!pad) return true;
        auto c = std::make_unique<Controller>();
        c->handle = pad;
        c->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        state_.GamepadConnected(c->id);
        controllers_.push_back(std::move(c));
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        state_.GamepadDisconnected(e.cdevice.which);
        std::erase_if(controllers_, [&](const auto& c) { return c->id == e.cdevice.which; });
        return true;
    case SDL_CONTROLLERAXISMOTION: {
        // The casts below rely on GamepadAxis and GamepadButton following SDL's order; values past
        // Count have no game name and are ignored.
        if (e.caxis.axis >= static_cast<int>(GamepadAxis::Count)) return true;
        // The signed 16-bit range is uneven, so each side has its own divisor: 32767 gives 1 and
        // -32768 gives -1.
        float v = e.caxis.value >= 0 ? e.caxis.value / 32767.f : e.caxis.value / 32768.f;
        state_.GamepadAxisMoved(e.caxis.which, static_cast<GamepadAxis>(e.caxis.axis), v);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button >= static_cast<int>(GamepadButton::Count)) return true;
        if (e.type == SDL_CONTROLLERBUTTONDOWN)
            state_.GamepadButtonDown(e.cbutton.which, static_cast<GamepadButton>(e.cbutton.button));
        else
            state_.GamepadButtonUp(e.cbutton.which, static_cast<GamepadButton>(e.cbutton.button));
        return true;
    case SDL_WINDOWEVENT:
        // Key releases may go to another window once focus is gone. The result stays false because
        // a window event is not input.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) state_.ReleaseAll();
        return false;
    default: return false;
    }
}

void SdlInput::Apply() {
    bool locked = state_.cursorLockState == CursorLockMode::Locked;
    if (!appliedOnce_ || locked != appliedLocked_) {
        SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
        appliedLocked_ = locked;
    }
    // Locking hides the cursor whatever cursorVisible says; unlocking brings the requested
    // visibility back.
    bool visible = state_.cursorVisible && !locked;
    if (!appliedOnce_ || visible != appliedVisible_) {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        appliedVisible_ = visible;
    }
    if (!appliedOnce_ || state_.textInputWanted != appliedText_) {
        if (state_.textInputWanted) SDL_StartTextInput();
        else if (SDL_HasScreenKeyboardSupport()) SDL_StopTextInput();  // desktops keep typing on
        appliedText_ = state_.textInputWanted;
    }
    // Set last, because the three checks above read it to force a full first application.
    appliedOnce_ = true;
}

}  // namespace Korvane::Engine
