/*
 * Works out how long a clip lasts and builds simple alpha fades.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>

namespace Korvane::Engine {

float AnimationClip::length() const {
    // Negative means no length was set; an explicit 0 is kept.
    if (length_ >= 0) return length_;
    float end = 0;
    for (const CurveBinding& b : curves) end = std::max(end, b.curve.duration());
    for (const AnimationEvent& e : events) end = std::max(end, e.time);
    return end;
}

std::shared_ptr<AnimationClip> AnimationClip::Fade(std::string name, float from, float to, float seconds) {
    auto clip = std::make_shared<AnimationClip>(std::move(name));
    // A negative duration becomes 0, which puts both keys at time 0.
    clip->SetCurve("", AnimatedProperty::Alpha, AnimationCurve::Linear(0, from, std::max(seconds, 0.f), to));
    return clip;
}

}  // namespace Korvane::Engine
