#pragma once
// Feeds SDL events into a peer's InputState and applies its cursor and text-input requests to SDL.
// Used by the window layer of the app loop; SDL's own types stay in the .cpp.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/input/InputState.h"

union SDL_Event;
struct SDL_Window;

namespace Korvane::Engine {

class SdlInput {
public:
    SdlInput(InputState& state, SDL_Window* window);
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Returns whether the event was an input event.
    bool Handle(const SDL_Event& event);
    // Applies cursor lock/visibility and text-input state (call once a frame).
    void Apply();

    static KeyCode FromScancode(int scancode);

private:
    int FingerSlot(std::int64_t touchId, std::int64_t fingerId, bool create);
    Vector2 WindowPoint(float x, float y) const;  // SDL window pixels (top left) -> ours (bottom left)

    InputState& state_;
    SDL_Window* window_;
    struct Finger {
        std::int64_t touch, finger;
        bool used;
    };
    std::vector<Finger> fingers_;  // slot index = the finger id the game sees
    struct Controller;
    std::vector<std::unique_ptr<Controller>> controllers_;
    bool appliedLocked_ = false, appliedVisible_ = true, appliedText_ = false, appliedOnce_ = false;
};

}  // namespace Korvane::Engine
