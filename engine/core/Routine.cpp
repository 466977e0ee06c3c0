/*
 * Runs coroutines in steps, each step lasting from one co_await to the next. A suspending
 * coroutine leaves its wait in its own promise; Step copies the essentials into the scheduler's
 * entry, and RunPhase asks Ready about each entry and steps those whose wait is over. An entry
 * holds a stack of coroutine handles, and only the innermost child is resumed. Stopping a routine
 * that is on the call stack just marks it, and Compact destroys its frames later.
 */
#include "engine/core/Routine.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Korvane::Engine {

namespace Wait {

// The deadline is fixed here, at the co_await, and not when the awaiter was made. Frames(3)
// awaited on frame 10 gets until 13, and Frames(0) is raised to one frame and gets 11. The state
// is moved into the promise, so a named awaiter has given its predicate away after one co_await.
void Awaiter::await_suspend(Routine::Handle h) {
    state.startFrame = Time::frameCount();
    switch (state.kind) {
        case WaitKind::Seconds: state.until = Time::timeAsDouble() + state.amount; break;
        case WaitKind::SecondsRealtime: state.until = Time::realtimeSinceStartup() + state.amount; break;
        case WaitKind::Frames: state.until = static_cast<double>(state.startFrame) + std::max(1.0, state.amount); break;
        case WaitKind::NextFrame: state.until = static_cast<double>(state.startFrame) + 1; break;
        default: break;
    }
    h.promise().wait = std::move(state);
}

namespace {
Awaiter Make(WaitKind kind, double amount = 0, std::function<bool()> predicate = {}) {
    Awaiter a;
    a.state.kind = kind;
    a.state.amount = amount;
    a.state.predicate = std::move(predicate);
    return a;
}
}  // namespace

Awaiter Seconds(float seconds) { return Make(WaitKind::Seconds, seconds); }
Awaiter SecondsRealtime(float seconds) { return Make(WaitKind::SecondsRealtime, seconds); }
Awaiter Frames(int frames) { return Make(WaitKind::Frames, frames); }
Awaiter NextFrame() { return Make(WaitKind::NextFrame); }
Awaiter NextFixedStep() { return Make(WaitKind::NextFixedStep); }
Awaiter EndOfFrame() { return Make(WaitKind::EndOfFrame); }
Awaiter Until(std::function<bool()> predicate) { return Make(WaitKind::Until, 0, std::move(predicate)); }

}  // namespace Wait

RoutineScheduler::~RoutineScheduler() { StopAll(); }

// Takes the coroutine frame over from `routine`; an empty routine gives an invalid handle. The
// step may start further routines and so regrow entries_, but the Entry is on the heap and `raw`
// stays good.
RoutineHandle RoutineScheduler::Start(Routine routine, const Component* owner) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->owner = owner;
    entry->stack.push_back(h);
    Entry* raw = entry.get();
    entries_.push_back(std::move(entry));
    Step(*raw);
    // The id is copied out first, because Compact may free an entry that finished in its first
    // step.
    RoutineHandle handle{raw->id};
    if (phaseDepth_ == 0 && !AnyRunning()) Compact();
    return handle;
}

bool RoutineScheduler::Ready(const Entry& entry, RoutinePhase phase) const {
    switch (entry.waitKind) {
        case WaitKind::NextFixedStep: return phase == RoutinePhase::FixedStep;
        case WaitKind::EndOfFrame: return phase == RoutinePhase::EndOfFrame;
        default: break;
    }
    if (phase != RoutinePhase::Update) return false;
    long long frame = Time::frameCount();
    switch (entry.waitKind) {
        case WaitKind::NextFrame:
        case WaitKind::Frames: return static_cast<double>(frame) >= entry.until;
        // The frame test makes even Seconds(0) wait for a later frame, and the small slack lets a
        // deadline missed only by rounding count as reached.
        case WaitKind::Seconds: return frame > entry.startFrame && Time::timeAsDouble() >= entry.until - 1e-5;
        case WaitKind::SecondsRealtime: return frame > entry.startFrame && Time::realtimeSinceStartup() >= entry.until - 1e-6;
        case WaitKind::Until: {
            if (frame <= entry.startFrame) return false;
            const std::function<bool()>& predicate = entry.stack.back().promise().wait.predicate;
            // An empty predicate counts as met, so such a wait ends on the next frame.
            return !predicate || predicate();
        }
        default: return false;
    }
}

// Goes on until the innermost coroutine suspends on a real wait or the entry is finished.
// `running` is raised meanwhile so that a Stop from inside cannot destroy the frame being
// executed.
void RoutineScheduler::Step(Entry& entry) {
    ++entry.running;
    while (!entry.finished && !entry.stack.empty()) {
        Routine::Handle h = entry.stack.back();
        h.resume();
        if (entry.finished) break;  // stopped from inside
        // An error in a child ends the whole stack; it is logged here and not passed on to the
        // parent.
        if (h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                Log::Error(std::string("A routine failed: ") + e.what());
            } catch (...) {
                Log::Error("A routine failed.");
            }
            Finish(entry);
            break;
        }
        if (h.done()) {
            h.destroy();
            entry.stack.pop_back();
            if (entry.stack.empty()) entry.finished = true;
            continue;  // the parent carries on at once
        }
        Routine::WaitState& w = h.promise().wait;
        if (w.kind == WaitKind::Child) {
            // The awaiter had already taken the child from its Routine, so from here on the stack
            // owns the frame and must destroy it.
            entry.stack.push_back(w.child);
            w.child = {};
            continue;  // the child starts at once
        }
        break;
    }
    if (!entry.finished && !entry.stack.empty()) {
        const Routine::WaitState& w = entry.stack.back().promise().wait;
        entry.waitKind = w.kind;
        entry.until = w.until;
        entry.startFrame = w.startFrame;
    }
    --entry.running;
}

// Can run twice for one entry: while it is running this only marks it, and Compact calls again to
// destroy the frames. Children go before their parents, since a child may refer to its parent's
// locals.
void RoutineScheduler::Finish(Entry& entry) {
    entry.finished = true;
    if (entry.running > 0) return;  // its frames are destroyed once it has suspended
    for (auto it = entry.stack.rbegin(); it != entry.stack.rend(); ++it) it->destroy();
    entry.stack.clear();
}

void RoutineScheduler::RunPhase(RoutinePhase phase) {
    ++phaseDepth_;
    // The count is taken up front, so a routine started during the walk is not visited until a
    // later phase. phaseDepth_ holds Compact back, which keeps the indices steady.
    for (std::size_t i = 0, n = entries_.size(); i < n; ++i) {
        Entry& entry = *entries_[i];
        if (entry.finished || entry.stack.empty()) continue;
        if (Ready(entry, phase)) Step(entry);
    }
    --phaseDepth_;
    if (phaseDepth_ == 0) Compact();
}

void RoutineScheduler::Compact() {
    for (auto& e : entries_)
        if (e->finished && e->running == 0) Finish(*e);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const auto& e) { return e->finished && e->stack.empty() && e->running == 0; }),
                   entries_.end());
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (!handle.valid()) return;
    for (auto& e : entries_)
        if (e->id == handle.id && !e->finished) {
            Finish(*e);
            return;
        }
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
    // Null marks the runner's own routines, which must not be stopped as a group here.
    if (!owner) return;
    for (auto& e : entries_)
        if (e->owner == owner && !e->finished) Finish(*e);
}

void RoutineScheduler::StopAll() {
    for (auto& e : entries_)
        if (!e->finished) Finish(*e);
    // While a coroutine is on the call stack its Step still uses the Entry, so the entries are
    // then left for Compact.
    if (!AnyRunning()) entries_.clear();
}

bool RoutineScheduler::AnyRunning() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e->running > 0; });
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    // A handle whose entry has been compacted away is simply not found, and counts as not running.
    for (const auto& e : entries_)
        if (e->id == handle.id) return !e->finished;
    return false;
}

std::size_t RoutineScheduler::count() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->finished; }));
}

}  // namespace Korvane::Engine
