/*
 * Reads and adjusts the clock of whichever peer is current at the call, switching to the fixed
 * clock during a fixed step.
 */
#include "engine/core/Time.h"

#include "engine/core/Peer.h"

namespace Korvane::Engine {

namespace {
TimeState& T() { return Peer::Current().time(); }
}  // namespace

float Time::time() { return static_cast<float>(T().inFixedStep ? T().fixedTime : T().time); }
double Time::timeAsDouble() { return T().inFixedStep ? T().fixedTime : T().time; }
// With the default step this gives 0.02 inside a fixed step, and the frame's scaled length
// outside.
float Time::deltaTime() { return T().inFixedStep ? T().fixedDeltaTime : T().deltaTime; }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime; }
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
float Time::fixedDeltaTime() { return T().fixedDeltaTime; }
float Time::timeScale() { return T().timeScale; }
float Time::realtimeSinceStartup() { return static_cast<float>(T().unscaledTime); }
long long Time::frameCount() { return T().frameCount; }

// Negative values and NaN become 0, which pauses scaled time.
void Time::SetTimeScale(float scale) { T().timeScale = scale >= 0 ? scale : 0; }
void Time::SetFixedDeltaTime(float seconds) {
    // Zero, negative and NaN steps are ignored, keeping the step above 0.
    if (seconds > 0) T().fixedDeltaTime = seconds;
}

}  // namespace Korvane::Engine
