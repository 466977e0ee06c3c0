#pragma once
// The small notification that closes by itself after a given time. A newer notification replaces the
// shown one and restarts the timer with its own duration.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/anim/Animation.h"

namespace Korvane::UI::Popup {

class NotoficationPopupManager : public Engine::Component {
public:
    static NotoficationPopupManager* Singleton();

    Engine::Ref<Engine::Ui::Image> windowIcon;
    Engine::Ref<Engine::Ui::Text> windowTitle;
    Engine::Ref<Engine::Ui::Text> windowDescription;
    Engine::Ref<Engine::Animation> manimation;  // clips "Fade-in" and "Fade-out"
    bool isOn = false;

    // Shows the texts for `duration` seconds of game time (>= 0).
    void PopupButtonSmallNotification(std::string title, std::string description, float duration);
    void Open();
    // Closes now and forgets the pending auto-close.
    void Close();
    Engine::Routine CloseAfter(float waitTime);
    bool autoClosePending() const { return pendingClose_.valid(); }

    void Start() override;
    void OnDestroy() override;

private:
    Engine::RoutineHandle pendingClose_;
};

}  // namespace Korvane::UI::Popup
