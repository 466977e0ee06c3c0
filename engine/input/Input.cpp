/*
 * Gives game code static access to the current peer's InputState. Key, mouse and touch reads
 * forward straight to it, while axis and button reads by name first pass a check that logs an
 * unknown name. PreUpdate applies the queued events once per frame, so reads made after it see
 * that frame's state.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Time.h"

namespace Korvane::Engine {

namespace {
struct UnknownAxes {
    std::vector<std::string> reported;
};

// The list of reported names is per peer, so a misspelt name polled every frame logs one error for
// that peer instead of flooding the log.
bool Known(std::string_view name) {
    InputState& s = Input::state();
    if (s.HasAxis(name)) return true;
    auto& unknown = Peer::Current().Statics<UnknownAxes>().reported;
    if (std::ranges::find(unknown, name) == unknown.end()) {
        unknown.emplace_back(name);
        Log::Error("Input axis or button \"" + std::string(name) + "\" is not set up");
    }
    return false;
}
}  // namespace

InputState& Input::state() { return Peer::Current().Statics<InputState>(); }

float Input::GetAxis(std::string_view name) { return Known(name) ? state().GetAxis(name) : 0.f; }
float Input::GetAxisRaw(std::string_view name) { return Known(name) ? state().GetAxisRaw(name) : 0.f; }
bool Input::GetButton(std::string_view name) { return Known(name) && state().GetButton(name); }
bool Input::GetButtonDown(std::string_view name) { return Known(name) && state().GetButtonDown(name); }
bool Input::GetButtonUp(std::string_view name) { return Known(name) && state().GetButtonUp(name); }

void Input::SetCursorLocked(bool locked) {
    state().cursorLockState = locked ? CursorLockMode::Locked : CursorLockMode::None;
    state().cursorVisible = !locked;
}

void InputSystem::PreUpdate() { Input::state().BeginFrame(Time::unscaledDeltaTime()); }

}  // namespace Korvane::Engine
