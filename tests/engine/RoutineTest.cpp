/*
 * Drives engine peers by hand, one RunFrame at a time with a chosen delta, so the frame in which a
 * coroutine resumes is exact and needs no real waiting. Routines append text to a shared event
 * list or bump counters before and after their waits, and the tests compare these with the
 * expected order and frame numbers. Objects are created only once a PeerScope for their peer is in
 * place. Later tests cover what ends a routine: its handle, its object going inactive or being
 * destroyed, or an exception. The last one compares two long simulated runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

using namespace Korvane::Engine;

namespace {

struct Host : Component {};

// Members initialise in declaration order, and this one matters: SceneObject::Create is given no
// peer, so the scope has to exist before the object and its component.
struct RoutineFixture : testing::Test {
    Peer peer{PeerOptions{"routines"}};
    PeerScope scope{peer};
    SceneObject* object = SceneObject::Create("owner");
    Host* host = object->AddComponent<Host>();
    std::vector<std::string> events;

    void Frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) peer.RunFrame(dt);
    }
};

// The text and the wait are taken by value, so they live in the coroutine frame across the
// suspension. The list is only referenced and must outlive the routine.
Routine Mark(std::vector<std::string>& out, std::string what, Wait::Awaiter wait) {
    out.push_back(what + " start");
    co_await wait;
    out.push_back(what + " done@" + std::to_string(Time::frameCount()));
}

using Routines = RoutineFixture;

}  // namespace

TEST_F(Routines, EachWaitResumesWhenItShould) {
    struct Case {
        const char* name;
        Wait::Awaiter wait;
        float dt;
        long long expectedFrame;  // started during frame 0 (before the first frame)
    };
    std::vector<Case> cases;
    cases.push_back({"next frame", Wait::NextFrame(), 0.02f, 1});
    cases.push_back({"three frames", Wait::Frames(3), 0.02f, 3});
    // Five frames of 0.02 s add up to 0.1 s.
    cases.push_back({"0.1 s at 20 ms", Wait::Seconds(0.1f), 0.02f, 5});
    // A wait of zero still suspends: the routine goes on in frame 1, not inside StartRoutine.
    cases.push_back({"zero seconds", Wait::Seconds(0), 0.02f, 1});
    cases.push_back({"fixed step", Wait::NextFixedStep(), 0.02f, 1});
    cases.push_back({"end of frame", Wait::EndOfFrame(), 0.02f, 1});
    for (auto& c : cases) {
        // A peer per case starts the frame count from zero, so expectedFrame doesn't depend on the
        // cases before it.
        Peer p({c.name});
        PeerScope s(p);
        auto* h = SceneObject::Create("o")->AddComponent<Host>();
        std::vector<std::string> out;
        h->StartRoutine(Mark(out, "r", std::move(c.wait)));
        ASSERT_EQ(out.size(), 1u) << c.name << ": runs at once up to its first wait";
        // The cap of 20 frames turns a wait that never ends into a failed size check instead of an
        // endless loop.
        for (int i = 0; i < 20 && out.size() < 2; ++i) p.RunFrame(c.dt);
        ASSERT_EQ(out.size(), 2u) << c.name;
        EXPECT_EQ(out[1], "r done@" + std::to_string(c.expectedFrame)) << c.name;
    }
}

TEST_F(Routines, SecondsFollowScaledTimeAndRealtimeDoesNot) {
    host->StartRoutine(Mark(events, "scaled", Wait::Seconds(1)));
    host->StartRoutine(Mark(events, "real", Wait::SecondsRealtime(1)));
    Time::SetTimeScale(0.5f);
    Frames(10, 0.1f);  // one real second, half a game second
    EXPECT_EQ(events, (std::vector<std::string>{"scaled start", "real start", "real done@10"}));
    // Each frame adds 0.1 × 0.5 = 0.05 game seconds, so the scaled wait reaches its one second at
    // frame 20.
    Frames(10, 0.1f);
    EXPECT_EQ(events.back(), "scaled done@20");
}

TEST_F(Routines, UntilChecksFromTheNextFrameAndChildrenRunFirst) {
    bool flag = false;
    // A lambda coroutine reaches its captures through the closure object, so the closure is kept
    // in a named local that outlives the routine.
    auto child = [&]() -> Routine {
        events.push_back("child");
        co_await Wait::Frames(2);
        events.push_back("child done");
    };
    auto parent = [&]() -> Routine {
        co_await Wait::Until([&] { return flag; });
        events.push_back("flag seen");
        co_await child();
        events.push_back("parent done");
    };
    host->StartRoutine(parent());
    Frames(3);
    EXPECT_TRUE(events.empty());
    // Set between frames 3 and 4, so frame 4 sees it and starts the child at once. The child's
    // two-frame wait ends in frame 6, and the parent finishes in that same frame.
    flag = true;
    Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"flag seen", "child"}));
    Frames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"flag seen", "child", "child done", "parent done"}));
}

// One routine through waits of every phase in turn, and a parent going on with a wait of its own the
// moment its child ends: each resumes in its phase of its frame.
TEST_F(Routines, ASuccessionOfWaitsEachResumesInItsPhase) {
    struct Ticker : Component {
        std::vector<std::string>* out = nullptr;
        void Mark(const char* what) { out->push_back(std::string(what) + " " + std::to_string(Time::frameCount())); }
        void FixedUpdate() override { Mark("fixed"); }
        void Update() override { Mark("update"); }
        void LateUpdate() override { Mark("late"); }
    };
    Ticker* ticker = object->AddComponent<Ticker>();
    // Must be set before the first frame, because the callbacks write through this pointer
    // unchecked.
    ticker->out = &events;
    auto mark = [&](const char* what) { events.push_back(std::string("* ") + what + " " + std::to_string(Time::frameCount())); };
    auto child = [&]() -> Routine {
        co_await Wait::EndOfFrame();
        mark("child");
    };
    bool flag = false;
    auto chain = [&]() -> Routine {
        co_await Wait::EndOfFrame();
        mark("end of frame");
        co_await Wait::NextFixedStep();
        mark("fixed step");
        co_await Wait::Frames(2);
        mark("two frames");
        co_await child();
        mark("after child");
        co_await Wait::NextFixedStep();
        mark("fixed step again");
        co_await Wait::Until([&] { return flag; });
        mark("until");
        co_await Wait::EndOfFrame();
        mark("last");
    };
    host->StartRoutine(chain());
    Frames(5);
    flag = true;
    Frames(2);
    // Starred entries come from the routine, the rest from the component. Fixed-step waits resume
    // after FixedUpdate, frame and condition waits between Update and LateUpdate, end-of-frame
    // waits after LateUpdate. The two-frame wait begun in frame 2 ends in frame 4, early enough
    // for the child's end-of-frame wait to finish in frame 4 too.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "fixed 1", "update 1", "late 1", "* end of frame 1",
                          "fixed 2", "* fixed step 2", "update 2", "late 2",
                          "fixed 3", "update 3", "late 3",
                          "fixed 4", "update 4", "* two frames 4", "late 4", "* child 4", "* after child 4",
                          "fixed 5", "* fixed step again 5", "update 5", "late 5",
                          "fixed 6", "update 6", "* until 6", "late 6", "* last 6",
                          "fixed 7", "update 7", "late 7"}));
}

TEST_F(Routines, StopByHandleFromOutsideAndFromInside) {
    int ticks = 0;
    auto forever = [&]() -> Routine {
        for (;;) {
            ++ticks;
            co_await Wait::NextFrame();
        }
    };
    RoutineHandle h = host->StartRoutine(forever());
    Frames(3);
    // One tick from the start itself plus one for each of the three frames.
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(peer.Routines().IsRunning(h));
    host->StopRoutine(h);
    EXPECT_FALSE(peer.Routines().IsRunning(h));
    Frames(3);
    EXPECT_EQ(ticks, 4);

    RoutineHandle self;
    auto stopsItself = [&]() -> Routine {
        // This wait lets StartRoutine return and fill in the handle before the body uses it.
        co_await Wait::NextFrame();
        // The call returns into the running body, which carries on to its next co_await and must
        // not be resumed from there.
        host->StopRoutine(self);
        co_await Wait::NextFrame();
        ADD_FAILURE() << "resumed after stopping itself";
    };
    self = host->StartRoutine(stopsItself());
    Frames(3);
    EXPECT_EQ(peer.Routines().count(), 0u);
}

TEST_F(Routines, StoppedWithTheirObjectButNotWithTheComponentsEnabledFlag) {
    int ticks = 0;
    // Counts destructor runs, which shows when the coroutine frame holding it is destroyed.
    struct Guard {
        int* destroyed;
        ~Guard() { ++*destroyed; }
    };
    int frameDestroyed = 0;
    auto counting = [&]() -> Routine {
        Guard g{&frameDestroyed};
        for (;;) {
            ++ticks;
            co_await Wait::NextFrame();
        }
    };
    host->StartRoutine(counting());
    host->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(ticks, 2);  // disabling the component leaves its routines running
    object->SetActive(false);
    EXPECT_EQ(frameDestroyed, 1);  // the coroutine frame (and its locals) is gone at once
    Frames(2);
    EXPECT_EQ(ticks, 2);

    LogCapture log;
    // Starting on an inactive object yields an invalid handle and a log message.
    EXPECT_FALSE(host->StartRoutine(counting()).valid());
    EXPECT_TRUE(log.Contains("inactive"));
    object->SetActive(true);
    host->StartRoutine(counting());
    Object::Destroy(object);
    Frames(1);
    EXPECT_EQ(peer.Routines().count(), 0u);
}

TEST_F(Routines, PeerRoutinesSurviveSceneLoadsAndTheirStarter) {
    peer.Scenes().Register("A", [] {});
    peer.Scenes().Register("B", [] {});
    bool finished = false;
    auto longRunning = [&]() -> Routine {
        co_await Wait::Seconds(1);
        finished = true;
    };
    // With a null owner the routine isn't tied to an object, so neither destroying the starter nor
    // loading a scene ends it.
    peer.Routines().Start(longRunning(), nullptr);
    Object::Destroy(object);
    peer.Scenes().LoadScene("B");
    // 60 × 0.02 s = 1.2 s, past the one-second wait.
    Frames(60);
    EXPECT_TRUE(finished);
}

TEST_F(Routines, AThrowingRoutineIsLoggedAndEnds) {
    auto bad = [&]() -> Routine {
        // Waiting first makes the exception surface while a frame runs, not inside StartRoutine.
        co_await Wait::NextFrame();
        throw std::runtime_error("bad routine");
    };
    LogCapture log;
    host->StartRoutine(bad());
    Frames(2);
    EXPECT_TRUE(log.Contains("bad routine"));
    EXPECT_EQ(peer.Routines().count(), 0u);
}

TEST(VirtualClock, ATenMinuteRunIsFastAndRepeatable) {
    auto run = [] {
        Peer peer;
        PeerScope scope(peer);
        struct Spinner : Component {
            double angle = 0;
            int fixedSteps = 0;
            void Update() override { angle += 90.0 * Time::deltaTime(); }
            void FixedUpdate() override { ++fixedSteps; }
        };
        auto* s = SceneObject::Create("s")->AddComponent<Spinner>();
        int ticks = 0;
        auto ticker = [&]() -> Routine {
            for (;;) {
                co_await Wait::Seconds(0.5f);
                ++ticks;
            }
        };
        s->StartRoutine(ticker());
        peer.RunFor(600.f, 1.f / 60.f);
        // The values are copied into the tuple while the peer and its scope are still alive.
        return std::tuple{s->angle, s->fixedSteps, ticks, peer.time().frameCount, Time::time()};
    };
    auto start = std::chrono::steady_clock::now();
    auto first = run();
    auto elapsed = std::chrono::steady_clock::now() - start;
    auto second = run();
    // Floating-point angle and time are compared exactly, so any drift between the runs fails.
    EXPECT_EQ(first, second);
    // 600 s at 50 fixed steps a second; below, 600 / 0.5 = 1200 ticks and 600 × 60 = 36000 frames.
    EXPECT_EQ(std::get<1>(first), 30000);
    EXPECT_EQ(std::get<2>(first), 1200);
    EXPECT_EQ(std::get<3>(first), 36000);
    // Informational only: how long ten virtual minutes took.
    RecordProperty("ten_minutes_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}
