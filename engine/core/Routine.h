#pragma once
// Timed routines as C++20 coroutines:
//
//   Routine Blink(Light* light) {
//       for (;;) {
//           light->enabled = !light->enabled;
//           co_await Wait::Seconds(0.5f);
//       }
//   }
//   handle = component->StartRoutine(Blink(light));
//
// A routine runs at once until its first co_await, then resumes when its wait is over: frame and time
// waits in the frame's routine phase (after Update, before LateUpdate), NextFixedStep after the fixed
// step, EndOfFrame after rendering. `co_await Child()` runs the child to completion first. A routine
// belongs to a component (stopped when its object is deactivated or destroyed) or to the peer's runner.
//
// GCC 12 destroys some temporaries of a co_await operand twice. A wait whose predicate captures objects
// with destructors (a shared_ptr, a string) must be a named local:
//   auto loaded = Wait::Until([request] { return request->isDone; });
//   co_await loaded;
// Predicates that capture only references or `this` are fine inline.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Korvane::Engine {

class Component;

struct RoutineHandle {
    std::uint64_t id = 0;
    bool valid() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

enum class WaitKind { NextFrame, Frames, Seconds, SecondsRealtime, NextFixedStep, EndOfFrame, Until, Child };

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct WaitState {
        WaitKind kind = WaitKind::NextFrame;
        double amount = 0;         // seconds or frames, as given
        double until = 0;          // resolved when suspending
        long long startFrame = 0;  // frame on which the wait began
        std::function<bool()> predicate;
        Handle child;
    };

    struct promise_type {
        WaitState wait;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, {}); }

    // `co_await Child()` inside another routine.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        void await_suspend(Handle parent) noexcept {
            parent.promise().wait = WaitState{};
            parent.promise().wait.kind = WaitKind::Child;
            parent.promise().wait.child = child;
        }
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

namespace Wait {

struct Awaiter {
    Routine::WaitState state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

Awaiter Seconds(float seconds);          // scaled time
Awaiter SecondsRealtime(float seconds);  // unscaled time
Awaiter Frames(int frames);              // resumes `frames` frames later (at least one)
Awaiter NextFrame();
Awaiter NextFixedStep();
Awaiter EndOfFrame();
Awaiter Until(std::function<bool()> predicate);  // checked once a frame, from the next frame on

}  // namespace Wait

enum class RoutinePhase { Update, FixedStep, EndOfFrame };

// The routines of one peer.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    // Starts `routine` and runs it to its first wait. `owner` may be null (the runner's own routines).
    RoutineHandle Start(Routine routine, const Component* owner);
    void Stop(RoutineHandle handle);
    void StopOwnedBy(const Component* owner);
    void StopAll();
    bool IsRunning(RoutineHandle handle) const;
    std::size_t count() const;

    void RunPhase(RoutinePhase phase);

private:
    struct Entry {
        std::uint64_t id;
        const Component* owner;
        std::vector<Routine::Handle> stack;  // the routine, then each child it awaits
        bool finished = false;
        int running = 0;  // > 0 while its coroutine is on the call stack
        // The innermost routine's wait as it last suspended, so that each phase can tell what is ready
        // without visiting the coroutine's frame (an Until's predicate stays there).
        WaitKind waitKind = WaitKind::NextFrame;
        double until = 0;
        long long startFrame = 0;
    };
    bool Ready(const Entry& entry, RoutinePhase phase) const;
    void Step(Entry& entry);
    void Finish(Entry& entry);
    void Compact();
    bool AnyRunning() const;

    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 1;
    int phaseDepth_ = 0;
};

}  // namespace Korvane::Engine
