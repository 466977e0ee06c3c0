#include "apps/korvane/GameWindow.h"

#include <SDL.h>

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"

namespace Korvane::App {

Engine::RenderOptions GameWindow::RenderOptionsOf(const WindowOptions& options) {
    Engine::RenderOptions render;
    render.headless = options.headless;
    render.offscreen = options.offscreen;
    render.gles = options.gles;
    render.width = options.width;
    render.height = options.height;
    return render;
}

std::string GameWindow::DisplayProblem(const WindowOptions& options) {
#if defined(__linux__) && !defined(__ANDROID__)
    // Without a display SDL falls back to a window nobody can see, and the game would wait behind it.
    if (!options.headless && !options.offscreen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        return "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless, or "
               "with --screenshot FILE --frames N to render offscreen";
#else
    (void)options;
#endif
    return {};
}

std::unique_ptr<GameWindow> GameWindow::Open(Engine::Peer& peer, const WindowOptions& options) {
    Engine::PeerScope scope(peer);
    std::unique_ptr<GameWindow> window(new GameWindow());
    window->peer_ = &peer;
    window->headless_ = options.headless;
    window->renderer_ = &peer.RequireSystem<Engine::RenderSystem>();
    if (!options.headless) {
        // The UI's ImGui back end is compiled for desktop GL; its GLES form is a phone build's.
        if (options.gles)
            Engine::Log::Warning("--gles draws the world only: the UI's back end here is built for desktop GL");
        else
            Engine::Ui::AttachUiToRenderer(peer, *window->renderer_);
        auto* sdlWindow = static_cast<SDL_Window*>(window->renderer_->nativeContext().window);
        window->input_ = std::make_unique<Engine::SdlInput>(Engine::Input::state(), sdlWindow);
    }
    return window;
}

GameWindow::~GameWindow() {
    if (!peer_) return;
    Engine::PeerScope scope(*peer_);
    // The UI's GL side goes before the renderer takes the context away with the peer.
    if (auto* ui = Engine::Ui::UiSystem::Current()) ui->ShutdownGraphics();
}

bool GameWindow::PumpEvents() {
    if (!input_) return true;
    Engine::PeerScope scope(*peer_);
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) open = false;
        input_->Handle(e);
    }
    input_->Apply();
    return open;
}

bool GameWindow::RequestScreenshot(const std::filesystem::path& file) {
    Engine::PeerScope scope(*peer_);
    return renderer_->RequestScreenshot(file);
}

}  // namespace Korvane::App
