#pragma once
// The legacy animation player: named clips of keyframed properties (UI fades, pop-ups, the death camera).
// One clip plays at a time; Play(name) restarts it from the beginning.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"

namespace Korvane::Engine {

class Animation : public Component {
public:
    std::shared_ptr<AnimationClip> clip;  // the default clip, also added by AddClip
    bool playAutomatically = true;        // plays the default clip when enabled
    bool useUnscaledTime = false;         // keeps playing while the game is paused
    float speed = 1;                      // playback rate, >= 0

    // Adds (or replaces) a clip under `name`, or under the clip's own name when none is given.
    void AddClip(std::shared_ptr<AnimationClip> newClip, std::string name = {});
    void RemoveClip(std::string_view name);
    AnimationClip* GetClip(std::string_view name) const;
    int clipCount() const { return static_cast<int>(clips_.size()); }

    // Plays the default clip or the named one from its start; false (and a warning) for an unknown name.
    bool Play();
    bool Play(std::string_view name);
    void Stop();
    void Stop(std::string_view name);
    bool isPlaying() const { return playing_ != nullptr; }
    bool IsPlaying(std::string_view name) const;
    // Seconds into the playing clip.
    float time() const { return time_; }
    void SetTime(float seconds) { time_ = seconds; }

    // Applies a clip's properties at a time without playing it.
    void Sample(const AnimationClip& sampled, float seconds);
    // Advances the playing clip by dt seconds; Update does this each frame.
    void Step(float dt);

    void OnEnable() override;
    void Update() override;

private:
    struct Entry {
        std::string name;
        std::shared_ptr<AnimationClip> clip;
    };
    const Entry* Find(std::string_view name) const;

    std::vector<Entry> clips_;
    const Entry* playing_ = nullptr;
    float time_ = 0;
};

}  // namespace Korvane::Engine
