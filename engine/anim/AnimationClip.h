#pragma once
// A named clip of keyframed properties for the legacy Animation player: local position, rotation (Euler
// degrees) and scale of the object or a child found by path, and the alpha of anything that implements
// AnimatedAlpha (UI groups and images). Events send a named message to the animated object at a time.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationCurve.h"

namespace Korvane::Engine {

enum class AnimatedProperty {
    PositionX, PositionY, PositionZ,
    RotationX, RotationY, RotationZ,  // local Euler angles, degrees
    ScaleX, ScaleY, ScaleZ,
    Alpha,  // [0, 1], through AnimatedAlpha
};

enum class WrapMode {
    Once,          // plays to the end, leaves the last frame applied and stops
    Loop,
    PingPong,      // forwards, then backwards, forever
    ClampForever,  // holds the last frame and keeps playing
};

struct CurveBinding {
    std::string path;  // child of the animated object ("Body/Head"); empty: the object itself
    AnimatedProperty property = AnimatedProperty::PositionX;
    AnimationCurve curve;
};

struct AnimationEvent {
    float time = 0;       // seconds into the clip
    std::string message;  // sent with SendMessage to the animated object
};

class AnimationClip {
public:
    std::string name;
    WrapMode wrapMode = WrapMode::Once;
    std::vector<CurveBinding> curves;
    std::vector<AnimationEvent> events;

    AnimationClip() = default;
    explicit AnimationClip(std::string name_, WrapMode wrap = WrapMode::Once) : name(std::move(name_)), wrapMode(wrap) {}

    // Seconds: the set length, else the last key of any curve or event.
    float length() const;
    void SetLength(float seconds) { length_ = seconds; }

    void SetCurve(std::string path, AnimatedProperty property, AnimationCurve curve) {
        curves.push_back({std::move(path), property, std::move(curve)});
    }

    // An alpha fade of the object itself from `from` to `to` over `seconds`.
    static std::shared_ptr<AnimationClip> Fade(std::string name, float from, float to, float seconds);

private:
    float length_ = -1;
};

// Implemented by components whose opacity a clip can animate.
class AnimatedAlpha {
public:
    virtual ~AnimatedAlpha() = default;
    virtual float animatedAlpha() const = 0;
    virtual void SetAnimatedAlpha(float alpha) = 0;  // [0, 1]
};

}  // namespace Korvane::Engine
