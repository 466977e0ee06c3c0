/*
 * Fades a pop-up by writing the alpha of its CanvasGroup. Play picks a clip by name and shows its
 * first value at once; Update then moves the alpha along until the clip ends. playing_ is an index
 * into clips_, or -1 when idle, so it stays valid when the vector grows.
 */
#include "game/menu/PopupAnimation.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"

namespace Korvane::UI::Popup {

using namespace Engine;

void PopupAnimation::AddClip(Clip clip) {
    for (Clip& c : clips_) {
        if (c.name == clip.name) {
            c = std::move(clip);
            return;
        }
    }
    clips_.push_back(std::move(clip));
}

bool PopupAnimation::Play(std::string_view name) {
    for (std::size_t i = 0; i < clips_.size(); ++i) {
        if (clips_[i].name == name) {
            playing_ = static_cast<int>(i);
            time_ = 0;
            Apply(clips_[i].from);
            // A clip without length jumps to its end here, so Update never divides by zero for it.
            if (clips_[i].length <= 0) {
                Apply(clips_[i].to);
                playing_ = -1;
            }
            return true;
        }
    }
    Log::Warning("PopupAnimation.Play(): no clip named \"" + std::string(name) + "\" on " + gameObject().name());
    return false;
}

void PopupAnimation::Stop() { playing_ = -1; }

bool PopupAnimation::IsPlaying(std::string_view name) const {
    return playing_ >= 0 && clips_[static_cast<std::size_t>(playing_)].name == name;
}

void PopupAnimation::Update() {
    if (playing_ < 0) return;
    const Clip& c = clips_[static_cast<std::size_t>(playing_)];
    time_ += Time::unscaledDeltaTime();
    // For a clip from 1 to 0 over 0.25 s, 0.1 s gives t = 0.4 and alpha 0.6.
    float t = Mathf::Clamp01(time_ / c.length);
    Apply(c.from + (c.to - c.from) * t);
    if (t >= 1) playing_ = -1;
}

void PopupAnimation::Apply(float alpha) {
    if (auto* group = gameObject().GetComponent<Ui::CanvasGroup>()) group->alpha = Mathf::Clamp01(alpha);
}

}  // namespace Korvane::UI::Popup
