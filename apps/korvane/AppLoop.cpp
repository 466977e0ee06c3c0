#include "apps/korvane/AppLoop.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"

namespace Korvane::App {

namespace {

std::atomic<bool> stopSignal{false};

extern "C" void OnStopSignal(int) { stopSignal.store(true); }

bool Finished(Engine::Peer& peer, const LoopOptions& o) {
    if (peer.quitRequested() || StopRequested()) return true;
    if (o.frames && peer.time().frameCount >= *o.frames) return true;
    if (o.seconds && peer.time().unscaledTime >= *o.seconds - 1e-9) return true;
    return false;
}

// A window with nothing in it yet; it closes on the window's close button.
class PlainWindow {
public:
    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Engine::Log::Error(std::string("Could not start the video system: ") + SDL_GetError());
            return false;
        }
        window_ = SDL_CreateWindow("Korvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                   SDL_WINDOW_RESIZABLE);
        if (!window_) {
            Engine::Log::Error(std::string("Could not open the window: ") + SDL_GetError());
            return false;
        }
        return true;
    }
    // Returns false once the player closed the window.
    bool PumpEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) return false;
        return true;
    }
    ~PlainWindow() {
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    SDL_Window* window_ = nullptr;
};

}  // namespace

bool StopRequested() { return stopSignal.load(); }

void InstallStopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

int RunLoop(Engine::Peer& peer, const LoopOptions& o) {
    using Clock = std::chrono::steady_clock;
    const int rate = o.frameRate > 0 ? o.frameRate : 60;
    const auto framePeriod = std::chrono::duration<double>(1.0 / rate);

    std::optional<PlainWindow> window;
    if (!o.headless) {
        window.emplace();
        if (!window->Open()) return 1;
    }

    auto last = Clock::now();
    while (!Finished(peer, o)) {
        if (window && !window->PumpEvents()) break;
        if (o.fast) {
            peer.RunFrame(static_cast<float>(1.0 / rate));
            continue;
        }
        auto now = Clock::now();
        peer.RunFrame(static_cast<float>(std::chrono::duration<double>(now - last).count()));
        last = now;
        auto next = now + std::chrono::duration_cast<Clock::duration>(framePeriod);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

}  // namespace Korvane::App
