// The start of the game driven through its menu as a player would, once with the mouse, once with a
// finger and once with a gamepad: the first start asks for a name, the name reaches the account on the
// back-end, the main menu appears and the profile shows the name; the next start asks nothing.
#include "tests/menu/MenuFixture.h"

#include "engine/ui/Controls.h"
#include "game/account/ProfileWidgets.h"
#include "game/content/GameContent.h"
#include "game/menu/MenuEntryPoint.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/LoadingScreenManager.h"

namespace Korvane::MenuTesting {

namespace {
enum class Device { Mouse, Touch, Gamepad };
}  // namespace

class MenuFlow : public MenuTest, public ::testing::WithParamInterface<Device> {
protected:
    // Presses a control the way the device does. The gamepad walks the focus down from the top of the
    // canvas to the control, then presses A.
    void Press(const std::string& name) {
        SceneObject* control = Find(name);
        ASSERT_NE(control, nullptr) << name;
        switch (GetParam()) {
            case Device::Mouse: Click(control); break;
            case Device::Touch: Tap(control); break;
            case Device::Gamepad: {
                auto* target = control->GetComponent<Selectable>();
                ASSERT_NE(target, nullptr) << name;
                UiSystem* ui = UiSystem::Current();
                for (int i = 0; i < 20 && ui->selected() != target; ++i) Pad(GamepadButton::DpadDown);
                ASSERT_EQ(ui->selected(), target) << "the focus reaches " << name;
                Pad(GamepadButton::South);
                break;
            }
        }
    }

    std::string AccountNameOnTheBackend() {
        const auto& info = Account::AccountManager::UserCombinedInfo();
        if (!info || !info->AccountInfo) return "(not signed in)";
        auto record = storage->GetAccount(info->AccountInfo->PlayerId);
        return record ? record->DisplayName : "(no account)";
    }
};

TEST_P(MenuFlow, FirstStartAsksForANameThatReachesTheAccountAndTheProfile) {
    const std::string name = GetParam() == Device::Mouse ? "Mouse Ace" : GetParam() == Device::Touch ? "Thumb Ace" : "Pad Ace";
    Launch();
    in().GamepadConnected(0);
    Frames(2);
    EXPECT_FALSE(Shown("UserNameInput")) << "the prompt waits three frames";
    Frames(3);
    ASSERT_TRUE(Shown("UserNameInput")) << "a first start asks for a name";
    EXPECT_FALSE(Account::AccountManager::IsLogin()) << "no sign-in before the name";

    SceneObject* field = Find("InputField");
    ASSERT_NE(field, nullptr);
    auto* input = field->GetComponent<InputField>();
    if (GetParam() == Device::Mouse) Click(field);
    if (GetParam() == Device::Touch) Tap(field);
    Frame();
    ASSERT_TRUE(input->isFocused()) << "the field takes the typing (the phone's keyboard opens)";
    EXPECT_TRUE(in().textInputWanted);
    Type(name);
    // The on-screen keyboard's Done ends the edit; then the confirm button.
    Key(KeyCode::Return);
    Press("Confirm");

    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::IsLogin(); })) << "the device sign-in follows";
    ASSERT_TRUE(PumpUntil([&] { return AccountNameOnTheBackend() == name; })) << AccountNameOnTheBackend();
    EXPECT_EQ(Account::AccountManager::DisplayName(), name);
    // The level progress is a second call that follows the sign-in.
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::LevelProgress().level >= 1; }));
    Frames(30);  // the prompt fades out
    EXPECT_FALSE(Shown("UserNameInput"));
    ASSERT_TRUE(Shown("Entries")) << "the main menu";

    Press("Profile");
    ASSERT_TRUE(Shown("ProfilePanel"));
    auto* profile = Find("ProfilePanel")->GetComponent<Account::AccountProfile>();
    EXPECT_EQ(profile->DisplayNameInputField->text(), name);
    EXPECT_EQ(profile->LoginSatusText->text(), "Login Status: Logged In (Device)");
    EXPECT_EQ(profile->Level->text(), "LV. 1");

    // Back to the main menu with the back action (Escape, the Android back button, B).
    if (GetParam() == Device::Gamepad) Pad(GamepadButton::East);
    else Key(KeyCode::Escape);
    EXPECT_TRUE(Shown("Entries"));
    EXPECT_FALSE(Shown("ProfilePanel"));

    // The next start skips the prompt and signs in by itself.
    Launch();
    Frames(6);
    EXPECT_FALSE(Shown("UserNameInput"));
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::IsLogin(); }));
    EXPECT_EQ(Account::AccountManager::DisplayName(), name);
    EXPECT_EQ(AccountNameOnTheBackend(), name);
}

INSTANTIATE_TEST_SUITE_P(Devices, MenuFlow, ::testing::Values(Device::Mouse, Device::Touch, Device::Gamepad),
                         [](const auto& param) {
                             switch (param.param) {
                                 case Device::Mouse: return std::string("Mouse");
                                 case Device::Touch: return std::string("Touch");
                                 case Device::Gamepad: return std::string("Gamepad");
                             }
                             return std::string();
                         });

TEST_F(MenuTest, AnEmptyNameBecomesTheUnknownAndReturningToTheMenuRunsNoStartUp) {
    Launch();
    Frames(5);
    ASSERT_TRUE(Shown("UserNameInput"));
    Click(Find("Confirm"));
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::IsLogin(); }));
    EXPECT_EQ(Account::AccountManager::DisplayName(), "TheUnknown");
    EXPECT_FALSE(UI::MenuEntryPoint::isAppLaunch());
    log.Clear();
    game->peer.Scenes().LoadScene(Content::kMenuScene);
    Frames(10);
    EXPECT_FALSE(Shown("UserNameInput"));
    EXPECT_EQ(log.Count("Auto login method"), 0u) << "no second sign-in";
    EXPECT_EQ(log.Count("AccountManager started"), 0u) << "the account manager of the first start lives on";
}

TEST_F(MenuTest, EveryEntryOpensItsScreenAndBackReturnsToTheMenu) {
    Launch();
    Frames(5);
    Click(Find("Confirm"));
    Frames(30);
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::IsLogin(); }));
    const std::pair<const char*, const char*> built[] = {
        {"Host", "Create room"},          {"Join", "Join by address"},      {"Loadout", "PrimarySelector"},
        {"Store", "item.k98"},            {"Settings", "SettingsPanel"}};
    for (const auto& [entry, part] : built) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(Find(entry));
        Click(Find(entry));
        EXPECT_TRUE(PumpUntil([&, part = part] { return Shown(part); }));
        Frames(5);
        ASSERT_TRUE(Find("Back"));
        Click(Find("Back"));
        EXPECT_TRUE(Shown("Entries"));
    }
}

}  // namespace Korvane::MenuTesting

namespace Korvane::MenuTesting {

TEST_F(MenuTest, SinglePlayerShowsTheLoadingScreenAndHostsTheShootingRange) {
    Launch();
    Content::RegisterGameContent();
    Frames(5);
    Click(Find("Confirm"));
    Frames(30);
    Vector2 entry = CenterOf(Find("Single player"));
    in().MouseMove(entry);
    in().MouseButtonDown(0, entry);
    Frame();
    in().MouseButtonUp(0, entry);
    Frame();
    // The press opened the loading screen with the map's name; frames later the host changes scenes.
    ASSERT_TRUE(Shown("LoadingScreenRoot"));
    EXPECT_EQ(UI::LoadingScreenManager::singleton()->Title->text(), "Shooting Range");
    EXPECT_TRUE(UI::LoadingScreenManager::singleton()->Background->sprite.source) << "the map's picture";
    auto* manager = KeshNetworkManager::Singleton();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return game->peer.Scenes().activeSceneName() == "ShootingRange"; }));
    EXPECT_EQ(manager->mode(), Netcode::NetworkMode::Host);
    EXPECT_FALSE(manager->BradcastOnLAN) << "nobody else can join a single-player game";
    EXPECT_EQ(log.Count("Single player:"), 0u) << "no error starting it";
}

}  // namespace Korvane::MenuTesting
