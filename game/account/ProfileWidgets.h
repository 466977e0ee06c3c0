#pragma once
// Screen pieces that show and edit the account: the profile panel, the Google link button, the avatar
// picture and picker, and a display-name label. Each subscribes to the account's data-sync handlers while
// enabled, so it shows the current values the moment it appears.
#include <limits>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/account/AccountManager.h"

namespace Korvane::Engine::Ui {
class Text;
class InputField;
class Image;
class Button;
}  // namespace Korvane::Engine::Ui

namespace Korvane::Account {

class AccountProfile : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Text> LoginSatusText;
    Engine::Ref<Engine::Ui::InputField> DisplayNameInputField;
    Engine::Ref<Engine::Ui::Text> Level;
    float rapidDupClickPrevent_timeClicked = std::numeric_limits<float>::lowest();  // seconds of game time

    void OnEnable() override;
    void OnDisable() override;

    void OnLoginStatusUpdate(const LoginStatus& status);
    void OnDisplayNameUpdate(const std::string& name);
    void OnLevelUpdate(const PlayerLevelProgress& progress);
    void OnLinkAccountClicked();
    void OnSwitchAccountClicked();
    void OnDisplayNameEdited();

private:
    bool AcceptPress();
    void PerformSwitchAccount();
    Engine::DelegateKey endEditKey_;
    Engine::Ref<Engine::Ui::InputField> boundField_;
};

// On the link button's own object: its Button and the Text of its label.
class GooglePlayLinkButton : public Engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void OnAccountInfoUpdate(const std::optional<Api::UserAccountInfo>& record);
};

class UserAvatarImage : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Image> AvatarImageUI;
    Engine::Ref<Engine::SceneObject> PassFrame;

    void OnEnable() override;
    void OnDisable() override;
    void OnAvatarUpdated(const int& id);
    void CheckPassFrame(const std::vector<ItemInstance>& inventory);
};

class UserDisplayNameText : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Text> UserDisplayName;
    bool IncludedLevel = false;

    void OnEnable() override;
    void OnDisable() override;
    void InDisplayNameUpdated(const std::string&) { UpdateUI(); }
    void OnLevelProgressUpdate(const PlayerLevelProgress&) { UpdateUI(); }
    void UpdateUI();
};

// The avatar choices: one button per avatar, each calling OnPick with its number.
class AvatarPicker : public Engine::Component {
public:
    void OnPick(int avatarId);
};

}  // namespace Korvane::Account
