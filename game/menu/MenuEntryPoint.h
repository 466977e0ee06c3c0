#pragma once
// The start-up sequence of the game, run once per process by the menu scene: after the platform layer
// is ready, wait three frames, then ask a first-time player for a display name or sign in at once.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace Korvane::Engine {
class SceneObject;
}
namespace Korvane::Engine::Ui {
class InputField;
}

namespace Korvane::UI {

class MenuEntryPoint : public Engine::Component {
public:
    // This peer's process has not run the start-up yet.
    static bool isAppLaunch();
    static void isAppLaunch(bool value);

    Engine::Ref<Engine::SceneObject> UserNameInput;  // the first-time name entry; carries the "UIFade-out" clip
    Engine::Ref<Engine::Ui::InputField> PlayerNameInputField;

    void Start() override;
    Engine::Routine waitForFewFrams();
    void OnFirstTimeDisplayNameEntered();
};

}  // namespace Korvane::UI
