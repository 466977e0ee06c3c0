/*
 * Keeps the current peer in a thread-local pointer that PeerScope sets and restores, and runs
 * frames, construction and teardown inside such a scope. Work posted from other threads waits in a
 * locked queue until the frame schedule drains it.
 */
#include "engine/core/Peer.h"

#include <atomic>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/RandomSeed.h"

namespace Korvane::Engine {

namespace {
thread_local Peer* currentPeer = nullptr;
}

// The members are built before the scope opens, so their constructors cannot count on this peer
// being current.
Peer::Peer(PeerOptions options)
    : options_(std::move(options)),
      prefs_(std::make_unique<KeyValueStore>(options_.prefsFile)),
      scene_(*this),
      scenes_(*this) {
    PeerScope scope(*this);
    device_ = DeviceInfo::Detect();
    if (options_.randomSeed) seeds_.seed(*options_.randomSeed);
}

std::uint32_t Peer::NewRandomSeed() {
    if (options_.randomSeed) return static_cast<std::uint32_t>(seeds_());
    return std::random_device{}();
}

std::uint32_t NewRandomSeed() {
    if (Peer* peer = Peer::CurrentOrNull()) return peer->NewRandomSeed();
    return std::random_device{}();
}

// Numbers are shared by all peers, one per type, so a peer that never used some type has an empty
// holder or a shorter list.
std::size_t Peer::NextStaticsSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

Peer::~Peer() {
    PeerScope scope(*this);
    // Objects first (their OnDestroy may still use routines and systems), then routines, systems and
    // finally this peer's statics, newest first.
    scene_.DestroyAll();
    routines_.StopAll();
    while (!systemOrder_.empty()) {
        systems_[static_cast<std::size_t>(systemOrder_.back())].reset();
        systemOrder_.pop_back();
    }
    // Drops only one of the two references to each value; staticsOrder_ still holds the other, so
    // the pops below decide the order of destruction.
    statics_.clear();
    while (!staticsOrder_.empty()) staticsOrder_.pop_back();
    if (prefs_->dirty()) prefs_->Save();
}

Peer& Peer::Current() {
    if (!currentPeer) {
        Log::Error("No peer context is current on this thread.");
        std::abort();
    }
    return *currentPeer;
}

Peer* Peer::CurrentOrNull() { return currentPeer; }

void Peer::Post(std::function<void()> work) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
}

void Peer::RunPosted() {
    {
        // The lock covers only the swap, so running work may call Post without deadlock; what it
        // posts runs next frame.
        std::lock_guard lock(postedMutex_);
        running_.swap(posted_);
    }
    for (auto& work : running_) {
        try {
            work();
        } catch (const std::exception& e) {
            Log::Error(std::string("Posted work failed: ") + e.what());
        }
    }
    running_.clear();
}

void Peer::MissingSystem(SystemSlot slot) const {
    const std::string message = "Peer '" + options_.name + "' was set up without a " + NameOf(slot) + " system.";
    Log::Error(message);
    throw std::logic_error(message);
}

void Peer::NotifySystems(void (System::*hook)()) {
    for (SystemSlot slot : systemOrder_) {
        try {
            (systems_[static_cast<std::size_t>(slot)].get()->*hook)();
        } catch (const std::exception& e) {
            Log::Error(std::string("The ") + NameOf(slot) + " system failed: " + e.what());
        }
    }
}

void Peer::RunFrame(float unscaledDeltaSeconds) {
    PeerScope scope(*this);
    // A negative, NaN or infinite delta becomes a frame of zero length, which still runs its
    // phases.
    const bool valid = std::isfinite(unscaledDeltaSeconds) && unscaledDeltaSeconds > 0;
    FrameSchedule::Run(*this, valid ? unscaledDeltaSeconds : 0.f);
}

void Peer::RunFor(float seconds, float step) {
    if (step <= 0) return;
    // Steps are never shortened: 0.1 s in steps of 0.04 takes three frames and ends at 0.12. The
    // 1e-6 margin avoids an extra frame from rounding.
    double target = time_.unscaledTime + seconds;
    while (time_.unscaledTime < target - 1e-6) RunFrame(step);
}

// Scopes nest, so they must end in the reverse order of their creation, on the same thread.
PeerScope::PeerScope(Peer& peer) : previous_(currentPeer) { currentPeer = &peer; }

PeerScope::~PeerScope() { currentPeer = previous_; }

}  // namespace Korvane::Engine
