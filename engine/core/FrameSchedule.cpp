/*
 * Advances one peer by one frame: moves its clock on, then takes the scene, the routines and the
 * systems through the phases in order. Constant tables say which system slots take part in a
 * phase, and a slot the peer left empty is passed over. A std::exception from a system is logged
 * and the frame goes on, while one coming out of the scene or routine calls is not caught here.
 */
#include "engine/core/FrameSchedule.h"

#include <cmath>
#include <exception>
#include <span>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"

namespace Korvane::Engine {

namespace {

// Step names are views with their lengths known here, so that a trace is not handed a string to measure.
struct SystemStep {
    SystemSlot slot;
    std::string_view name;
};

// The systems of each phase, in the order they run.
constexpr SystemStep kFixedStepSystems[] = {{SystemSlot::Physics, "physics"}};
// Network stands in this table and in the late one: it receives before the scene updates and sends
// after, so what goes out can reflect this frame's changes.
constexpr SystemStep kEarlyUpdateSystems[] = {{SystemSlot::Input, "input"},
                                              {SystemSlot::Network, "network receive"},
                                              {SystemSlot::Navigation, "navigation"},
                                              {SystemSlot::Ui, "UI"}};
constexpr SystemStep kLateUpdateSystems[] = {{SystemSlot::Network, "network send"}, {SystemSlot::Audio, "audio"}};
constexpr SystemStep kRenderSystems[] = {{SystemSlot::Render, "renderer"}, {SystemSlot::Ui, "UI"}};

class FrameRun {
public:
    explicit FrameRun(Peer& peer) : peer_(peer), trace_(peer.frameTrace) {}

    void Step(FramePhase phase, std::string_view name) const {
        if (trace_) trace_(phase, name);
    }

    // The try block sits inside the loop, so one failing system does not keep the later ones from
    // running.
    template <class Hook>
    void Systems(FramePhase phase, std::span<const SystemStep> steps, Hook&& hook) const {
        for (const SystemStep& s : steps) {
            System* system = peer_.SystemIn(s.slot);
            if (!system) continue;
            Step(phase, s.name);
            try {
                hook(*system);
            } catch (const std::exception& e) {
                Log::Error("The " + std::string(s.name) + " step failed: " + e.what());
            }
        }
    }

private:
    Peer& peer_;
    const FrameTrace& trace_;
};

}  // namespace

const char* NameOf(FramePhase phase) {
    switch (phase) {
    case FramePhase::FrameStart: return "frame start";
    case FramePhase::FixedStep: return "fixed step";
    case FramePhase::EarlyUpdate: return "early update";
    case FramePhase::Update: return "update";
    case FramePhase::LateUpdate: return "late update";
    case FramePhase::Render: return "render";
    case FramePhase::EndOfFrame: return "end of frame";
    }
    return "?";
}

const char* NameOf(SystemSlot slot) {
    switch (slot) {
    case SystemSlot::Input: return "input";
    case SystemSlot::Network: return "network";
    case SystemSlot::Navigation: return "navigation";
    case SystemSlot::Ui: return "UI";
    case SystemSlot::Physics: return "physics";
    case SystemSlot::Audio: return "audio";
    case SystemSlot::Render: return "render";
    }
    return "?";
}

void FrameSchedule::Run(Peer& peer, float unscaledDeltaSeconds) {
    const FrameRun run(peer);
    TimeState& time = peer.time_;
    const float dt = unscaledDeltaSeconds;
    time.frameCount++;
    time.unscaledDeltaTime = dt;
    time.unscaledTime += dt;
    // The cap applies before the scale: with a maximum of 0.1 and a scale of 0.5, a 0.4 s frame
    // moves scaled time by 0.05 s and unscaled time by 0.4 s.
    time.deltaTime = std::fmin(dt, time.maximumDeltaTime) * time.timeScale;
    time.time += time.deltaTime;

    // Work handed in since the last frame, and objects made by it, are in place before any step runs.
    run.Step(FramePhase::FrameStart, "posted work");
    peer.RunPosted();
    peer.resources_.CompletePending();
    peer.scene_.RunStarts();

    time.fixedAccumulator += time.deltaTime;
    const double step = time.fixedDeltaTime;
    // Whole steps are taken and the rest is kept: with a step of 0.02, an accumulator of 0.05 runs
    // two and carries 0.01 over. The 1e-7 margin lets a step run when rounding leaves the sum a
    // hair short. The step must be positive, or the loop would not end.
    while (time.fixedAccumulator >= step - 1e-7) {
        time.fixedAccumulator -= step;
        time.fixedTime += step;
        time.inFixedStep = true;
        run.Step(FramePhase::FixedStep, "scene fixed update");
        peer.scene_.RunFixedUpdate();
        run.Systems(FramePhase::FixedStep, kFixedStepSystems,
                    [&](System& s) { s.FixedStep(static_cast<float>(step)); });
        run.Step(FramePhase::FixedStep, "routines");
        peer.routines_.RunPhase(RoutinePhase::FixedStep);
        time.inFixedStep = false;
    }

    run.Systems(FramePhase::EarlyUpdate, kEarlyUpdateSystems, [](System& s) { s.PreUpdate(); });

    run.Step(FramePhase::Update, "scene update");
    // Fixed steps and early-update systems may have made objects since the first pass; this starts
    // them before the scene update.
    peer.scene_.RunStarts();
    peer.scene_.RunUpdate();
    run.Step(FramePhase::Update, "routines");
    peer.routines_.RunPhase(RoutinePhase::Update);

    run.Step(FramePhase::LateUpdate, "scene late update");
    peer.scene_.RunLateUpdate();
    run.Systems(FramePhase::LateUpdate, kLateUpdateSystems, [](System& s) { s.LateUpdate(); });

    run.Systems(FramePhase::Render, kRenderSystems, [](System& s) { s.Render(); });

    run.Step(FramePhase::EndOfFrame, "routines");
    peer.routines_.RunPhase(RoutinePhase::EndOfFrame);
    run.Step(FramePhase::EndOfFrame, "destruction and scene load");
    // Runs after the end-of-frame routines, so those can still use objects marked for destruction.
    peer.scene_.FlushDestroyed();
    peer.scenes_.ProcessPendingLoad();
    if (peer.prefs_->dirty()) peer.prefs_->Save();
}

}  // namespace Korvane::Engine
