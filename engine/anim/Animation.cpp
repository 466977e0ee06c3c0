/*
 * Plays one named clip at a time by writing its curve values to transforms and alpha components.
 * Update scales the frame time and passes it to Step, which advances time_, sends the events it
 * crossed and then samples the clip at the wrapped time. Play resets time_ and samples the first
 * frame at once. playing_ points into the clips_ vector, so code that adds or removes entries must
 * find it again by name. Event handlers run in the middle of Step and may call back into this
 * object.
 */
#include "engine/anim/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace Korvane::Engine {

void Animation::AddClip(std::shared_ptr<AnimationClip> newClip, std::string name) {
    if (!newClip) return;
    if (name.empty()) name = newClip->name;
    // Copied before the vector changes, since playing_ may dangle afterwards. Replacing the
    // playing clip leaves time_ alone, so the new clip goes on from the same moment.
    const std::string playingName = playing_ ? playing_->name : std::string();
    auto it = std::find_if(clips_.begin(), clips_.end(), [&](const Entry& e) { return e.name == name; });
    if (it != clips_.end()) it->clip = std::move(newClip);
    else clips_.push_back({std::move(name), std::move(newClip)});
    // The vector may have moved its entries.
    playing_ = playingName.empty() ? nullptr : Find(playingName);
}

void Animation::RemoveClip(std::string_view name) {
    // Removing the playing clip stops it; any other playing entry is found again by name, because
    // the erase shifts later entries down.
    if (playing_ && playing_->name == name) playing_ = nullptr;
    const std::string playingName = playing_ ? playing_->name : std::string();
    std::erase_if(clips_, [&](const Entry& e) { return e.name == name; });
    playing_ = playingName.empty() ? nullptr : Find(playingName);
}

const Animation::Entry* Animation::Find(std::string_view name) const {
    for (const Entry& e : clips_)
        if (e.name == name) return &e;
    return nullptr;
}

AnimationClip* Animation::GetClip(std::string_view name) const {
    const Entry* e = Find(name);
    return e ? e->clip.get() : nullptr;
}

bool Animation::Play() {
    if (!clip) {
        Log::Warning("Animation on " + sceneObject().name() + " has no default clip to play", this);
        return false;
    }
    // If another clip is already stored under this name, that one is kept and played.
    if (!Find(clip->name)) AddClip(clip);
    return Play(clip->name);
}

bool Animation::Play(std::string_view name) {
    const Entry* e = Find(name);
    if (!e) {
        Log::Warning("Animation on " + sceneObject().name() + " has no clip named \"" + std::string(name) + "\"",
                     this);
        return false;
    }
    playing_ = e;
    time_ = 0;
    // Shows the first frame without waiting for the next Update. Events at time 0 are left to
    // Step.
    Sample(*e->clip, 0);
    return true;
}

void Animation::Stop() { playing_ = nullptr; }

void Animation::Stop(std::string_view name) {
    if (playing_ && playing_->name == name) playing_ = nullptr;
}

bool Animation::IsPlaying(std::string_view name) const { return playing_ && playing_->name == name; }

void Animation::OnEnable() {
    // A clip that was playing when the component was disabled continues instead of restarting.
    if (playAutomatically && clip && !playing_) Play();
}

void Animation::Update() { Step((useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()) * speed); }

namespace {

// Where the clip time lands in the clip for each wrap mode.
float WrapTime(WrapMode mode, float t, float length) {
    // Guards the divisions below against an empty clip.
    if (length <= 0) return 0;
    switch (mode) {
        case WrapMode::Loop:
            // With length 2, t = 5 gives 5 - 2 * 2 = 1, and t = 2 gives 0.
            return t - std::floor(t / length) * length;
        case WrapMode::PingPong: {
            // One cycle is there and back: with length 2, t = 7 leaves 3 of a cycle of 4, which
            // mirrors to 1.
            float cycle = t - std::floor(t / (2 * length)) * 2 * length;
            return cycle <= length ? cycle : 2 * length - cycle;
        }
        case WrapMode::Once:
        case WrapMode::ClampForever:
            return std::clamp(t, 0.f, length);
    }
    return t;
}

}  // namespace

void Animation::Step(float dt) {
    if (!playing_ || dt < 0) return;
    // Keep the clip alive across callbacks: an event handler may replace or remove it.
    const std::shared_ptr<AnimationClip> current = playing_->clip;
    // Copied because a handler may change clips_ and invalidate playing_ before the check below.
    const std::string name = playing_->name;
    const float length = current->length();
    const float before = time_;
    time_ += dt;

    // Events whose time was crossed this step (each pass of a looping clip counts).
    if (!current->events.empty() && length > 0) {
        const bool wraps = current->wrapMode == WrapMode::Loop;
        const float lo = before, hi = current->wrapMode == WrapMode::Once ? std::min(time_, length) : time_;
        // Only Loop repeats its events. The other modes look at cycle 0 alone and compare against
        // the unwrapped time, so the way back of a PingPong clip sends none.
        const int firstCycle = wraps ? static_cast<int>(std::floor(lo / length)) : 0;
        const int lastCycle = wraps ? static_cast<int>(std::floor(hi / length)) : 0;
        for (int cycle = firstCycle; cycle <= lastCycle; ++cycle)
            for (const AnimationEvent& e : current->events) {
                const float at = e.time + static_cast<float>(cycle) * length;
                // An event at time 0 fires on the first step after Play.
                const bool crossed = (at > lo || (at == 0 && lo == 0)) && at <= hi;
                if (crossed) sceneObject().SendMessage(e.message);
            }
    }
    if (!playing_ || playing_->name != name) return;  // a handler started another clip or stopped this one

    // time_ keeps growing and only the sampled time is wrapped. If a handler restarted this same
    // clip, time_ is already back at 0.
    Sample(*current, WrapTime(current->wrapMode, time_, length));
    // Cleared after sampling, so the last frame stays applied.
    if (current->wrapMode == WrapMode::Once && time_ >= length) playing_ = nullptr;
}

void Animation::Sample(const AnimationClip& sampled, float seconds) {
    // Rotations gather all three angles of a target before applying, so one animated axis keeps the others.
    struct Pending {
        Transform* target;
        Vector3 euler;
    };
    Pending rotations[8];
    int rotationCount = 0;
    for (const CurveBinding& b : sampled.curves) {
        // A path that matches no child is skipped, and the other curves still apply.
        Transform* target = b.path.empty() ? &transform() : transform().Find(b.path);
        if (!target) continue;
        const float v = b.curve.Evaluate(seconds);
        switch (b.property) {
            case AnimatedProperty::PositionX:
            case AnimatedProperty::PositionY:
            case AnimatedProperty::PositionZ: {
                Vector3 p = target->localPosition();
                // Turns the property into index 0, 1 or 2, which relies on X, Y and Z being
                // declared consecutively in the enum; scale and rotation do the same.
                p[static_cast<int>(b.property) - static_cast<int>(AnimatedProperty::PositionX)] = v;
                target->SetLocalPosition(p);
                break;
            }
            case AnimatedProperty::ScaleX:
            case AnimatedProperty::ScaleY:
            case AnimatedProperty::ScaleZ: {
                Vector3 s = target->localScale();
                s[static_cast<int>(b.property) - static_cast<int>(AnimatedProperty::ScaleX)] = v;
                target->SetLocalScale(s);
                break;
            }
            case AnimatedProperty::RotationX:
            case AnimatedProperty::RotationY:
            case AnimatedProperty::RotationZ: {
                int slot = 0;
                while (slot < rotationCount && rotations[slot].target != target) ++slot;
                if (slot == rotationCount) {
                    // Up to eight targets can be rotated per sample; rotation curves for further
                    // ones are passed over.
                    if (rotationCount == 8) break;
                    // Starts from the current angles, so axes without a curve keep their value.
                    rotations[rotationCount++] = {target, target->localEulerAngles()};
                }
                rotations[slot].euler[static_cast<int>(b.property) - static_cast<int>(AnimatedProperty::RotationX)] = v;
                break;
            }
            case AnimatedProperty::Alpha:
                if (AnimatedAlpha* a = target->sceneObject().GetComponent<AnimatedAlpha>())
                    a->SetAnimatedAlpha(std::clamp(v, 0.f, 1.f));
                break;
        }
    }
    for (int i = 0; i < rotationCount; ++i) rotations[i].target->SetLocalEulerAngles(rotations[i].euler);
}

}  // namespace Korvane::Engine
