/*
 * Evaluates a keyframed curve by finding the two keys around a time and blending their values. The
 * binary search needs keys sorted by time.
 */
#include "engine/anim/AnimationCurve.h"

#include <algorithm>

namespace Korvane::Engine {

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    // Past these exits time lies strictly between the first and last key, so next has a
    // predecessor and is never end().
    if (time >= keys.back().time) return keys.back().value;
    // The first key after `time`; keys before it bracket the time.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    const float span = b.time - a.time;
    if (span <= 0) return b.value;
    float u = (time - a.time) / span;
    switch (interpolation) {
        case CurveInterpolation::Constant:
            return a.value;
        case CurveInterpolation::Smooth:
            // Smoothstep: u = 0.25 becomes 0.0625 * 2.5 = 0.156.
            u = u * u * (3 - 2 * u);
            break;
        case CurveInterpolation::Linear:
            break;
    }
    return a.value + (b.value - a.value) * u;
}

}  // namespace Korvane::Engine
