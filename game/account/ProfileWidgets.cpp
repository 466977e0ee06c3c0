/*
 * Connects the account's data to the screen and the player's actions back to AccountManager. Each
 * subscribing widget adds its handlers in OnEnable and must remove the same ones in OnDisable,
 * because they refer to the widget itself. Updates flow from the sync handlers into texts,
 * pictures and buttons; edits, confirmed account changes and avatar picks flow the other way.
 * Scene references are tested before use, so a widget works with some of its parts unassigned.
 */
#include "game/account/ProfileWidgets.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/menu/CenterPopupManager.h"

namespace Korvane::Account {

using Engine::Log;
using UI::Popup::CenterPopupManager;

// ---- AccountProfile ----

void AccountProfile::OnEnable() {
    AccountManager::LoginStatusSyncHandler().EventHandlers.Add(this, &AccountProfile::OnLoginStatusUpdate);
    AccountManager::DisplayNameSyncHandler().EventHandlers.Add(this, &AccountProfile::OnDisplayNameUpdate);
    AccountManager::PlayerLevelProgressSyncHandler().EventHandlers.Add(this, &AccountProfile::OnLevelUpdate);
    // Bound only if this field is not bound already, so a repeated enable does not make one edit
    // report twice. boundField_ remembers which field the key belongs to.
    if (Engine::Ui::InputField* field = DisplayNameInputField.get(); field && boundField_.get() != field) {
        endEditKey_ = field->onEndEdit.Add([this](const std::string&) { OnDisplayNameEdited(); });
        boundField_ = field;
    }
}

void AccountProfile::OnDisable() {
    AccountManager::LoginStatusSyncHandler().EventHandlers.Remove(this, &AccountProfile::OnLoginStatusUpdate);
    AccountManager::DisplayNameSyncHandler().EventHandlers.Remove(this, &AccountProfile::OnDisplayNameUpdate);
    AccountManager::PlayerLevelProgressSyncHandler().EventHandlers.Remove(this, &AccountProfile::OnLevelUpdate);
    // Uses the remembered field and not DisplayNameInputField, which may have been reassigned
    // since; the key is valid only for the field that issued it.
    if (Engine::Ui::InputField* field = boundField_.get()) field->onEndEdit.Remove(endEditKey_);
    boundField_ = nullptr;
}

void AccountProfile::OnLoginStatusUpdate(const LoginStatus& status) {
    std::string shown;
    switch (status) {
        case LoginStatus::GooglePlayGameLogin: shown = "Logged In (Google Play)"; break;
        case LoginStatus::AndroidDeviceLogin: shown = "Logged In (Device)"; break;
        case LoginStatus::NotLogin: shown = "OFFLINE"; break;
        // Any status without a wording of its own appears under its enumerator name.
        default: shown = Name(status); break;
    }
    if (LoginSatusText) LoginSatusText->SetText("Login Status: " + shown);
}

void AccountProfile::OnDisplayNameUpdate(const std::string& name) {
    if (Engine::Ui::InputField* field = DisplayNameInputField.get()) {
        // The text comes from the account here, so it is written without notifying the field's
        // listeners as if the player had typed it.
        field->SetTextWithoutNotify(name);
        field->UpdateVisuals();
    }
}

void AccountProfile::OnLevelUpdate(const PlayerLevelProgress& progress) {
    // Rounded to the nearest integer, halves to even (the default rounding mode).
    if (Level) Level->SetText("LV. " + DecimalText(std::nearbyint(progress.level)));
}

void AccountProfile::OnDisplayNameEdited() {
    Log::Info("OnDisplayNameEdited()");
    if (Engine::Ui::InputField* field = DisplayNameInputField.get()) AccountManager::SetDisplayName(field->text());
}

// One three-second window shared by the link and switch buttons. After a press accepted at 10.0 s,
// either button is refused at 12.5 s and accepted again at 13.0 s; a refused press does not extend
// the window. The initial lowest float makes the difference huge, so the first press passes.
bool AccountProfile::AcceptPress() {
    float now = Engine::Time::time();
    if (now - rapidDupClickPrevent_timeClicked < 3) return false;
    rapidDupClickPrevent_timeClicked = now;
    return true;
}

void AccountProfile::OnLinkAccountClicked() {
    if (!AcceptPress()) return;
    auto* popup = CenterPopupManager::Singleton();
    if (!popup) return;
    popup->PopupInfoWithTwoButtom(
        "Link to Google",
        "Linking to Google can let you log into your account on any device and protect your account from device "
        "lost or damaged. Do you want to Link to a Google account?",
        [] {
            // The manager is looked up when the player confirms, not when the window opens, as it
            // may have gone in between.
            if (auto* manager = AccountManager::singleton()) manager->LinkToGoogleAccount();
        });
}

void AccountProfile::OnSwitchAccountClicked() {
    if (!AcceptPress()) return;
    LoginStatus status = AccountManager::s_LoginStatus();
    // Warns where the login rests on the device alone: an Android device login not linked to
    // Google, or any iOS device login. Other states, including a Google Play login and being
    // offline, switch without a question.
    bool warn = (status == LoginStatus::AndroidDeviceLogin && !AccountManager::IsLinkedToGoogle()) ||
                status == LoginStatus::IOSDeviceIdLogin;
    if (!warn) {
        PerformSwitchAccount();
        return;
    }
    auto* popup = CenterPopupManager::Singleton();
    if (!popup) return;
    popup->PopupInfoWithTwoButtom("WARNING",
                                  "You are currently log-in using your device. Switch account will cause losing your "
                                  "current log-in account.\n Are you sure you want to switch?",
                                  [self = Engine::Ref<AccountProfile>(this)] {
                                      // The window can outlast this panel, so confirming after the
                                      // panel is destroyed does nothing.
                                      if (AccountProfile* p = self.get()) p->PerformSwitchAccount();
                                  });
}

void AccountProfile::PerformSwitchAccount() {
    Log::Info("AccountProfile.OnSwitchAccountClicked()");
    if (auto* manager = AccountManager::singleton())
        manager->GooglePlayGameServiceLogin(GooglePlayGameServiceLoginType::SwitchAccount);
}

// ---- GooglePlayLinkButton ----

void GooglePlayLinkButton::OnEnable() {
    AccountManager::UserAccountSyncHandler().EventHandlers.Add(this, &GooglePlayLinkButton::OnAccountInfoUpdate);
}

void GooglePlayLinkButton::OnDisable() {
    AccountManager::UserAccountSyncHandler().EventHandlers.Remove(this, &GooglePlayLinkButton::OnAccountInfoUpdate);
}

void GooglePlayLinkButton::OnAccountInfoUpdate(const std::optional<Api::UserAccountInfo>& record) {
    Log::Info("GooglePlayLinkButton.OnAccountInfoUpdate()");
    auto* button = sceneObject().GetComponent<Engine::Ui::Button>();
    Engine::Ui::Text* label = nullptr;
    // Looks at direct children only; if several carry a Text, the last one is taken as the label.
    for (Engine::Transform* c : transform().children())
        if (auto* t = c->sceneObject().GetComponent<Engine::Ui::Text>()) label = t;
    // Without an account record it is unknown whether a link exists, so linking is disabled and
    // the label keeps its text.
    if (!record) {
        if (button) button->interactable = false;
        return;
    }
    bool linked = record->GoogleInfo.has_value();
    if (label) label->SetText(linked ? "(Already Linked to Google)" : "Link to Google");
    if (button) {
        // Linking is offered only while the record carries no Google information, so a linked
        // account cannot start it again.
        button->interactable = !linked;
        button->UpdateVisuals();
    }
}

// ---- UserAvatarImage ----

void UserAvatarImage::OnEnable() {
    AccountManager::AvatarIdSyncHandler().EventHandlers.Add(this, &UserAvatarImage::OnAvatarUpdated);
    AccountManager::PlayerInventorySyncHandler().EventHandlers.Add(this, &UserAvatarImage::CheckPassFrame);
}

void UserAvatarImage::OnDisable() {
    AccountManager::AvatarIdSyncHandler().EventHandlers.Remove(this, &UserAvatarImage::OnAvatarUpdated);
    AccountManager::PlayerInventorySyncHandler().EventHandlers.Remove(this, &UserAvatarImage::CheckPassFrame);
}

void UserAvatarImage::OnAvatarUpdated(const int& id) {
    AccountManager* manager = AccountManager::singleton();
    if (!manager) return;
    // Valid ids run from 0 to the picture count minus 1: with 8 pictures, 7 is accepted and 8 is
    // logged and ignored, leaving the current picture. The negative test must come before the
    // cast, which would turn -1 into a huge unsigned number.
    if (id < 0 || static_cast<std::size_t>(id) >= manager->AvatarImgs.size()) {
        Log::Error("AvatarImage.OnAvatarUpdated() exception: avatar " + std::to_string(id) + " is outside the " +
                   std::to_string(manager->AvatarImgs.size()) + " pictures");
        return;
    }
    if (AvatarImageUI) AvatarImageUI->sprite = manager->AvatarImgs[static_cast<std::size_t>(id)];
}

void UserAvatarImage::CheckPassFrame(const std::vector<ItemInstance>&) {
    if (PassFrame) PassFrame->SetActive(true);
}

// ---- UserDisplayNameText ----

void UserDisplayNameText::OnEnable() {
    // Both events lead to UpdateUI, since the label can combine the name with the level and either
    // may change alone.
    AccountManager::DisplayNameSyncHandler().EventHandlers.Add(this, &UserDisplayNameText::InDisplayNameUpdated);
    AccountManager::PlayerLevelProgressSyncHandler().EventHandlers.Add(this, &UserDisplayNameText::OnLevelProgressUpdate);
}

void UserDisplayNameText::OnDisable() {
    AccountManager::DisplayNameSyncHandler().EventHandlers.Remove(this, &UserDisplayNameText::InDisplayNameUpdated);
    AccountManager::PlayerLevelProgressSyncHandler().EventHandlers.Remove(this, &UserDisplayNameText::OnLevelProgressUpdate);
}

void UserDisplayNameText::UpdateUI() {
    if (!UserDisplayName) return;
    // Reads the current values from AccountManager instead of the event's argument, because each
    // event carries only one of them. For the name "Player" the label is "Player" without
    // IncludedLevel, "(offline) Player" when signed out, and otherwise the level followed by the
    // name. The level is not rounded here, unlike in AccountProfile.
    std::string name = AccountManager::DisplayName();
    if (!IncludedLevel) UserDisplayName->SetText(name);
    else if (!AccountManager::IsLogin()) UserDisplayName->SetText("(offline) " + name);
    else UserDisplayName->SetText("LV " + DecimalText(AccountManager::LevelProgress().level) + ". " + name);
}

// ---- AvatarPicker ----

void AvatarPicker::OnPick(int avatarId) {
    // The choice is handed to the account before the picker switches off its own object.
    AccountManager::SetAvatarId(avatarId);
    sceneObject().SetActive(false);
}

}  // namespace Korvane::Account
