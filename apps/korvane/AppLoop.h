#pragma once
// The frame loop of the game program: headless (real time or the virtual clock) or windowed.
#include <functional>
#include <optional>

namespace Korvane::Engine {
class Peer;
}

namespace Korvane::App {

struct LoopOptions {
    bool headless = false;
    bool fast = false;                  // virtual clock: frames as fast as possible, 1/rate seconds each
    std::optional<long long> frames;    // stop after this many frames
    std::optional<double> seconds;      // stop after this many seconds of the peer's clock
    int frameRate = 60;                 // target frames per second (> 0)
};

// Runs frames until a stop condition, a quit request or a termination signal. Returns the exit code.
int RunLoop(Engine::Peer& peer, const LoopOptions& options);

// Set by SIGINT/SIGTERM; the loop finishes its frame and returns.
bool StopRequested();
void InstallStopSignals();

}  // namespace Korvane::App
