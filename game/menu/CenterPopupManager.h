#pragma once
// The modal centre window every scene uses to talk to the player: a one-button message, a two-button
// question, or a loading window without buttons. Reached through Singleton(); the first manager to start
// in a process takes the role, later ones stay inert.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/anim/Animation.h"

namespace Korvane::UI::Popup {

class CenterPopupManager : public Engine::Component {
public:
    using Action = std::function<void()>;

    // The registered manager of the current peer, or null.
    static CenterPopupManager* Singleton();

    Engine::Ref<Engine::Ui::Image> windowIcon;  // set in the scene, never changed at run time
    Engine::Ref<Engine::Ui::Text> windowTitle;
    Engine::Ref<Engine::Ui::Text> windowDescription;
    Engine::Ref<Engine::Ui::Button> confirmButton;
    Engine::Ref<Engine::Ui::Button> cancelButton;
    Engine::Ref<Engine::SceneObject> LoadingEffect;  // the busy indicator
    Engine::Ref<Engine::Animation> manimation;          // clips "Fade-in" and "Fade-out"
    bool isOn = false;                                // the window is shown

    // A message with one button; `onClickEvent` (may be empty) runs after the window has closed.
    void PopupInfo(std::string title, std::string description, Action onClickEvent = {});
    // A question; either action may be empty. The window closes before the chosen action runs, so an
    // action may open the next window.
    void PopupInfoWithTwoButtom(std::string title, std::string description, Action onConfirmEvent = {},
                                Action onCancelEvent = {});
    // A window without buttons, closed by the caller with CloseWindow().
    void PopupLoading(std::string title, std::string description);
    void OpenWindow();
    void CloseWindow();

    void Start() override;
    void OnDestroy() override;

private:
    void SetTexts(std::string title, std::string description);
    void SetShown(Engine::Component* part, bool shown);
};

}  // namespace Korvane::UI::Popup
