#pragma once
// A keyframed float over time: clips of the legacy Animation player are made of these.
#include <vector>

namespace Korvane::Engine {

struct Keyframe {
    float time = 0;  // seconds, keys in increasing order
    float value = 0;
};

enum class CurveInterpolation {
    Linear,
    Constant,  // holds each key's value until the next key
    Smooth,    // eases in and out between keys (flat at every key)
};

struct AnimationCurve {
    std::vector<Keyframe> keys;
    CurveInterpolation interpolation = CurveInterpolation::Linear;

    // Before the first key: its value; after the last: the last value; none: 0.
    float Evaluate(float time) const;
    float duration() const { return keys.empty() ? 0.f : keys.back().time; }

    static AnimationCurve Linear(float t0, float v0, float t1, float v1) { return {{{t0, v0}, {t1, v1}}}; }
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1) {
        return {{{t0, v0}, {t1, v1}}, CurveInterpolation::Smooth};
    }
};

}  // namespace Korvane::Engine
