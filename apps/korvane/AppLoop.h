#pragma once
// The frame loop of the game program: real time or the virtual clock, until a stop condition.
#include <filesystem>
#include <optional>

namespace Korvane::Engine {
class Peer;
}

namespace Korvane::App {

class GameWindow;

struct LoopOptions {
    bool fast = false;                  // virtual clock: frames as fast as possible, 1/rate seconds each
    std::optional<long long> frames;    // stop after this many frames
    std::optional<double> seconds;      // stop after this many seconds of the peer's clock
    int frameRate = 0;                  // target frames per second; 0: the player's setting
    std::optional<std::filesystem::path> screenshot;  // written from the last frame
};

// Frames per second when neither the command line nor the settings name a rate.
inline constexpr int PlatformDefaultFrameRate = 60;

// Seconds between frame starts: the command line's rate, else the peer's target frame rate
// (DisplaySettings::targetFrameRate), else the platform's default.
double FramePeriod(Engine::Peer& peer, const LoopOptions& options);

// Runs frames until a stop condition, a quit request, the window closing or a termination signal.
// Returns the exit code.
int RunLoop(Engine::Peer& peer, GameWindow* window, const LoopOptions& options);

// Set by SIGINT/SIGTERM; the loop finishes its frame and returns.
bool StopRequested();
void InstallStopSignals();

}  // namespace Korvane::App
