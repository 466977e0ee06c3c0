#pragma once
// The frame of every peer, in one place: the phases in the order they run, and within each phase the order
// of the scene's hooks, the routines and the systems.
//
//   frame start                        posted work, finished loads, Start of objects made by them
//   fixed step    (0..n times, 50 Hz)  scene FixedUpdate, physics, fixed-step routines
//   early update                       input, network receive, navigation, UI
//   update                             Start of objects made since, scene Update, routines
//   late update                        scene LateUpdate, network send, audio
//   render                             renderer, UI
//   end of frame                       end-of-frame routines, deferred destruction, pending scene load,
//                                      the key–value store saved
#include <cstdint>
#include <functional>
#include <string_view>

namespace Korvane::Engine {

class Peer;

enum class FramePhase : uint8_t { FrameStart, FixedStep, EarlyUpdate, Update, LateUpdate, Render, EndOfFrame };

const char* NameOf(FramePhase phase);

// Told of each step of a frame as it starts: its phase and what runs ("input", "network receive",
// "scene update", "network send", ...). For tests and diagnostics; an empty trace costs one test a step.
using FrameTrace = std::function<void(FramePhase phase, std::string_view step)>;

class FrameSchedule {
public:
    // Runs one frame of `peer`, which is current; `unscaledDeltaSeconds` is finite and >= 0.
    static void Run(Peer& peer, float unscaledDeltaSeconds);
};

}  // namespace Korvane::Engine
