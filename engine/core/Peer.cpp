#include "engine/core/Peer.h"

#include <cmath>

#include "engine/core/Log.h"

namespace Korvane::Engine {

namespace {
thread_local Peer* currentPeer = nullptr;
}

Peer::Peer(PeerOptions options)
    : options_(std::move(options)),
      prefs_(std::make_unique<KeyValueStore>(options_.prefsFile)),
      scene_(*this),
      scenes_(*this) {
    PeerScope scope(*this);
    device_ = DeviceInfo::Detect();
}

Peer::~Peer() {
    PeerScope scope(*this);
    // Objects first (their OnDestroy may still use routines and systems), then routines, systems and
    // finally this peer's statics, newest first.
    scene_.DestroyAll();
    routines_.StopAll();
    while (!systems_.empty()) systems_.pop_back();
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

void Peer::NotifySystems(void (System::*hook)()) {
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        try {
            (systems_[i].get()->*hook)();
        } catch (const std::exception& e) {
            Log::Error(std::string("A system failed: ") + e.what());
        }
    }
}

void Peer::RunFrame(float unscaledDeltaSeconds) {
    PeerScope scope(*this);
    float dt = std::isfinite(unscaledDeltaSeconds) && unscaledDeltaSeconds > 0 ? unscaledDeltaSeconds : 0.f;

    time_.frameCount++;
    time_.unscaledDeltaTime = dt;
    time_.unscaledTime += dt;
    time_.deltaTime = std::fmin(dt, time_.maximumDeltaTime) * time_.timeScale;
    time_.time += time_.deltaTime;

    RunPosted();
    resources_.CompletePending();
    scene_.RunStarts();

    time_.fixedAccumulator += time_.deltaTime;
    const double step = time_.fixedDeltaTime;
    while (time_.fixedAccumulator >= step - 1e-7) {
        time_.fixedAccumulator -= step;
        time_.fixedTime += step;
        time_.inFixedStep = true;
        scene_.RunFixedUpdate();
        for (std::size_t i = 0; i < systems_.size(); ++i) {
            try {
                systems_[i]->FixedStep(static_cast<float>(step));
            } catch (const std::exception& e) {
                Log::Error(std::string("A system's fixed step failed: ") + e.what());
            }
        }
        routines_.RunPhase(RoutinePhase::FixedStep);
        time_.inFixedStep = false;
    }

    NotifySystems(&System::PreUpdate);
    scene_.RunStarts();
    scene_.RunUpdate();
    routines_.RunPhase(RoutinePhase::Update);
    scene_.RunLateUpdate();
    NotifySystems(&System::LateUpdate);
    NotifySystems(&System::Render);
    routines_.RunPhase(RoutinePhase::EndOfFrame);
    NotifySystems(&System::EndOfFrame);
    scene_.FlushDestroyed();
    scenes_.ProcessPendingLoad();
    if (prefs_->dirty()) prefs_->Save();
}

void Peer::RunFor(float seconds, float step) {
    if (step <= 0) return;
    double target = time_.unscaledTime + seconds;
    while (time_.unscaledTime < target - 1e-6) RunFrame(step);
}

PeerScope::PeerScope(Peer& peer) : previous_(currentPeer) { currentPeer = &peer; }

PeerScope::~PeerScope() { currentPeer = previous_; }

}  // namespace Korvane::Engine
