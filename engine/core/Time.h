#pragma once
// The clock of the current peer. Whoever drives Peer::RunFrame decides what a second is: the app passes
// measured real time, tests and --fast runs pass fixed steps (the virtual clock), so a run is repeatable.

namespace Korvane::Engine {

struct TimeState {
    double time = 0;              // scaled seconds since start
    double unscaledTime = 0;      // real (or virtual real) seconds since start
    double fixedTime = 0;         // scaled seconds at the current or last fixed step
    float deltaTime = 0;          // scaled seconds of this frame
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;  // seconds per fixed step (50 Hz), > 0
    float maximumDeltaTime = 1.f / 3.f;  // a long stall advances scaled time at most this much
    float timeScale = 1;          // >= 0; 0 pauses scaled time and fixed steps
    long long frameCount = 0;
    bool inFixedStep = false;
    double fixedAccumulator = 0;
};

class Time {
public:
    static float time();
    static float deltaTime();  // the fixed step's length inside FixedUpdate and physics
    static float unscaledTime();
    static float unscaledDeltaTime();
    static float fixedTime();
    static float fixedDeltaTime();
    static float timeScale();
    static float realtimeSinceStartup();
    static long long frameCount();
    static double timeAsDouble();

    static void SetTimeScale(float scale);
    static void SetFixedDeltaTime(float seconds);
};

}  // namespace Korvane::Engine
