#pragma once
// The peer's window side: the renderer (a window, an offscreen surface or the null renderer), the UI drawn
// over it, and SDL's events fed into the peer's input each frame.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/RenderSystem.h"

namespace Korvane::Engine {
class Peer;
class SdlInput;
}  // namespace Korvane::Engine

namespace Korvane::App {

struct WindowOptions {
    bool headless = false;   // no window, nothing drawn
    bool offscreen = false;  // drawn without showing a window (screenshots)
    bool gles = false;       // a GLES 3.0 context, as on a phone
    int width = 1280;
    int height = 720;
};

class GameWindow {
public:
    // The renderer a peer with this window gets.
    static Engine::RenderOptions RenderOptionsOf(const WindowOptions& options);
    // Why a window cannot be opened here (no display to show it on), in one line; empty when it can.
    static std::string DisplayProblem(const WindowOptions& options);
    // Around the renderer and UI of `peer`, which is set up with both.
    static std::unique_ptr<GameWindow> Open(Engine::Peer& peer, const WindowOptions& options);
    ~GameWindow();

    // Feeds this frame's events to the input; false once the player closed the window.
    bool PumpEvents();
    // Writes the next drawn frame to `file` as a PNG.
    bool RequestScreenshot(const std::filesystem::path& file);
    Engine::RenderSystem& renderer() { return *renderer_; }
    bool headless() const { return headless_; }

private:
    GameWindow() = default;
    Engine::Peer* peer_ = nullptr;
    bool headless_ = false;
    Engine::RenderSystem* renderer_ = nullptr;  // owned by the peer
    std::unique_ptr<Engine::SdlInput> input_;
};

}  // namespace Korvane::App
