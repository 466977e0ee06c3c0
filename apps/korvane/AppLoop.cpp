#include "apps/korvane/AppLoop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "apps/korvane/GameWindow.h"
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

// Whether the frame about to run is the last one a stop condition allows.
bool LastFrame(Engine::Peer& peer, const LoopOptions& o, double frameSeconds) {
    if (o.frames && peer.time().frameCount + 1 >= *o.frames) return true;
    if (o.seconds && peer.time().unscaledTime + frameSeconds >= *o.seconds - 1e-9) return true;
    return false;
}

}  // namespace

bool StopRequested() { return stopSignal.load(); }

void InstallStopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

double FramePeriod(Engine::Peer& peer, const LoopOptions& o) {
    int rate = o.frameRate > 0 ? o.frameRate : peer.Display().targetFrameRate;
    if (rate <= 0) rate = PlatformDefaultFrameRate;
    return 1.0 / rate;
}

int RunLoop(Engine::Peer& peer, GameWindow* window, const LoopOptions& o) {
    using Clock = std::chrono::steady_clock;
    bool screenshotRequested = false;

    auto last = Clock::now();
    auto nextFrame = last;
    while (!Finished(peer, o)) {
        // Read every frame: the settings change the target while the game runs.
        const double period = FramePeriod(peer, o);
        if (window && !window->PumpEvents()) break;
        if (o.screenshot && window && !screenshotRequested && LastFrame(peer, o, period)) {
            window->RequestScreenshot(*o.screenshot);
            screenshotRequested = true;
        }
        if (o.fast) {
            peer.RunFrame(static_cast<float>(period));
            continue;
        }
        auto now = Clock::now();
        peer.RunFrame(static_cast<float>(std::chrono::duration<double>(now - last).count()));
        last = now;
        // Frames start a period apart, so the time a frame takes is not added to the wait; after a stall the
        // schedule restarts instead of running a burst of frames to catch up.
        nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
        auto after = Clock::now();
        if (nextFrame < after - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period))) {
            nextFrame = after;
        }
        std::this_thread::sleep_until(nextFrame);
    }
    if (o.screenshot && !screenshotRequested) {
        Engine::Log::Error("No screenshot was taken: the run ended before its last frame.");
        return 1;
    }
    return 0;
}

}  // namespace Korvane::App
