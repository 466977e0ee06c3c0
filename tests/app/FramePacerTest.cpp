#include <gtest/gtest.h>

#include "apps/korvane/AppLoop.h"

namespace Korvane::App {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

// A loop whose frames take `work` each, paced at 60 frames a second: how many frames a simulated second
// of wall time holds.
int FramesInASecond(Clock::duration work) {
    const Clock::duration period = std::chrono::microseconds(16667);
    Clock::time_point now{};
    FramePacer pacer(now);
    int frames = 0;
    while (now < Clock::time_point{} + std::chrono::seconds(1)) {
        now += work;  // the frame
        ++frames;
        Clock::time_point wake = pacer.NextWake(now, period);
        if (wake > now) now = wake;  // the sleep
    }
    return frames;
}

TEST(FramePacer, FramesKeepTheRateWhateverTheirWorkUpToAPeriod) {
    struct Case {
        int workMs;
        int framesAtLeast, framesAtMost;
    };
    for (const Case c : {Case{0, 59, 61}, Case{8, 59, 61}, Case{16, 59, 61}, Case{25, 39, 41}}) {
        int frames = FramesInASecond(milliseconds(c.workMs));
        EXPECT_GE(frames, c.framesAtLeast) << c.workMs << " ms of work";
        EXPECT_LE(frames, c.framesAtMost) << c.workMs << " ms of work";
    }
}

TEST(FramePacer, ALongStallDoesNotMakeTheNextFramesRace) {
    const Clock::duration period = milliseconds(10);
    Clock::time_point now{};
    FramePacer pacer(now);
    now += milliseconds(500);  // one frame took half a second
    Clock::time_point wake = pacer.NextWake(now, period);
    EXPECT_GE(wake, now);
    EXPECT_EQ(pacer.NextWake(wake, period), wake + period) << "then the steady rate again";
}

}  // namespace
}  // namespace Korvane::App
