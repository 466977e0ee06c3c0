#pragma once
// The pop-ups' fade clips: named alpha tweens of the CanvasGroup on the same object, played one at a time
// on unscaled time (a pop-up still fades while the game is frozen). Play, Stop and IsPlaying follow the
// legacy animation player's names, so the windows can move to it unchanged.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace Korvane::UI::Popup {

class PopupAnimation : public Engine::Component {
public:
    struct Clip {
        std::string name;
        float from = 0, to = 1;  // alpha, 0..1
        float length = 0.25f;    // seconds, >= 0
    };

    void AddClip(Clip clip);
    // Starts the named clip from its beginning; false (and a warning) for an unknown name.
    bool Play(std::string_view name);
    void Stop();
    bool isPlaying() const { return playing_ >= 0; }
    bool IsPlaying(std::string_view name) const;

    void Update() override;

private:
    void Apply(float alpha);
    std::vector<Clip> clips_;
    int playing_ = -1;
    float time_ = 0;
};

}  // namespace Korvane::UI::Popup
