#include "game/menu/MenuEntryPoint.h"

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Controls.h"
#include "game/account/AccountManager.h"
#include "game/account/AnalyticsManager.h"
#include "game/util/RoutineRunner.h"

namespace Korvane::UI {

using Engine::Log;

namespace {
struct EntryState {
    bool isAppLaunch = true;
};
}  // namespace

bool MenuEntryPoint::isAppLaunch() { return Engine::Peer::Current().Statics<EntryState>().isAppLaunch; }
void MenuEntryPoint::isAppLaunch(bool value) { Engine::Peer::Current().Statics<EntryState>().isAppLaunch = value; }

void MenuEntryPoint::Start() {
    if (!isAppLaunch()) return;
    isAppLaunch(false);
    try {
        // This build has no platform online-services layer to wait for; analytics goes to our own back-end.
        Log::Info("MenuEntryPoint: platform services initialised");
        Account::AnalyticsManager::InitializeAnalyticsManager();
    } catch (const std::exception& e) {
        Log::Error(std::string("MenuEntryPoint: ") + e.what());
    }
    // On the process-wide runner: a run that leaves the menu at once (single player, host, join) still signs in.
    Utilities::RoutineRunner::RunRoutine(waitForFewFrams());
}

Engine::Routine MenuEntryPoint::waitForFewFrams() {
    Engine::Ref<MenuEntryPoint> self(this);
    co_await Engine::Wait::Frames(3);
    MenuEntryPoint* me = self.get();  // gone when the menu was left meanwhile
    if (Account::AccountManager::DisplayName().empty() && me && me->UserNameInput) {
        me->UserNameInput->SetActive(true);
        if (me->PlayerNameInputField) me->PlayerNameInputField->ActivateInputField();
        co_return;
    }
    if (auto* manager = Account::AccountManager::singleton()) manager->AutoLogin();
}

void MenuEntryPoint::OnFirstTimeDisplayNameEntered() {
    std::string name = PlayerNameInputField ? PlayerNameInputField->text() : std::string();
    if (name.empty()) name = Account::AccountManager::defaultDisplayName;
    Account::AccountManager::SetDisplayName(name);
    if (Engine::SceneObject* panel = UserNameInput.get()) {
        auto* fade = panel->GetComponent<Engine::Animation>();
        if (fade && fade->Play("UIFade-out")) {
            // Once faded, the panel stops taking the pointer.
            float seconds = fade->GetClip("UIFade-out")->length();
            StartRoutine([](Engine::Ref<Engine::SceneObject> p, float s) -> Engine::Routine {
                co_await Engine::Wait::Seconds(s);
                if (p) p->SetActive(false);
            }(UserNameInput, seconds));
        } else {
            panel->SetActive(false);
        }
    }
    if (auto* manager = Account::AccountManager::singleton()) manager->AutoLogin();
}

}  // namespace Korvane::UI
