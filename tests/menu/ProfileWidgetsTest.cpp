// The profile widgets and the news tiles on a signed-out peer (no back-end needed): labels, level
// rounding, the double-press guard, the Google button's states, avatar picking, and news bodies that
// stop the list or share a cached picture.
#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/account/News.h"
#include "game/account/ProfileWidgets.h"
#include "game/menu/CenterPopupManager.h"
#include "game/menu/PopupsRoot.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;
using Account::AccountManager;

namespace {
// Each test gets one AccountManager with three avatar pictures, so the valid ids are 0 to 2, and a
// canvas whose rect is the parent for the widgets it builds.
class ProfileWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        peer.Display().SetResolution(1920, 1080, false);
        UI::Popup::PopupsRoot::RegisterTemplate();
        // Instantiation finds the template by name, so the registration above has to come first.
        Templates::Instantiate("PopupsRoot");
        manager = SceneObject::Create("AccountManager")->AddComponent<AccountManager>();
        // The number in each sprite name is its index, which lets a test read from the name which
        // picture was chosen.
        for (int i = 0; i < 3; ++i) manager->AvatarImgs.push_back(Sprite{"avatar" + std::to_string(i), 0});
        root = CreateCanvas("Canvas")->sceneObject().GetComponent<RectTransform>();
        peer.RunFrame(1.f / 60);
    }
    // Members are destroyed in reverse order, so the scope, which refers to the peer, goes before
    // the peer does. Keep these two in this order.
    TestSupport::TestPeer peer{PeerOptions{"profile"}};
    PeerScope scope{peer};
    AccountManager* manager = nullptr;
    RectTransform* root = nullptr;
};
}  // namespace

TEST_F(ProfileWidgets, NameLabelWithLevelAndTheProfileLevelRounding) {
    AccountManager::SetDisplayName("Ace");
    Text* label = CreateText(root, "");
    auto* name = label->sceneObject().AddComponent<Account::UserDisplayNameText>();
    name->UserDisplayName = label;
    name->IncludedLevel = true;
    name->UpdateUI();
    // IncludedLevel is on, but while signed out the offline mark takes the place of the level.
    EXPECT_EQ(label->text(), "(offline) Ace");
    AccountManager::s_LoginStatus(Account::LoginStatus::AndroidDeviceLogin);
    Account::PlayerLevelProgress progress;
    progress.level = 12;
    // No UpdateUI call follows: the label redraws itself when the manager changes, and the 12
    // passed here is not the number it prints.
    AccountManager::UpdateLocalPlayeLevelProgress(progress);
    // Signed in, but no combined information yet: the level read back is a zero record.
    EXPECT_EQ(label->text(), "LV 0. Ace");

    auto* profile = SceneObject::Create("Profile")->AddComponent<Account::AccountProfile>();
    profile->Level = CreateText(root, "");
    // Halves go to the even neighbour: 12.5 shows 12 while 13.5 shows 14. Rounding halves up would
    // give 13 for the first, and truncating would show 2 for 2.6.
    const std::pair<double, const char*> rounding[] = {{12, "LV. 12"}, {12.5, "LV. 12"}, {13.5, "LV. 14"}, {2.6, "LV. 3"}};
    for (auto [level, shown] : rounding) {
        progress.level = level;
        profile->OnLevelUpdate(progress);
        EXPECT_EQ(profile->Level->text(), shown) << level;
    }
    profile->LoginSatusText = CreateText(root, "");
    profile->OnLoginStatusUpdate(Account::LoginStatus::NotLogin);
    EXPECT_EQ(profile->LoginSatusText->text(), "Login Status: OFFLINE");
    // The text follows the status passed in. The manager was last given AndroidDeviceLogin, yet
    // the label names Google Play.
    profile->OnLoginStatusUpdate(Account::LoginStatus::GooglePlayGameLogin);
    EXPECT_EQ(profile->LoginSatusText->text(), "Login Status: Logged In (Google Play)");
}

TEST_F(ProfileWidgets, LinkPressedTwiceWithinThreeSecondsOpensOneWindow) {
    auto* profile = SceneObject::Create("Profile")->AddComponent<Account::AccountProfile>();
    auto* popup = UI::Popup::CenterPopupManager::Singleton();
    ASSERT_NE(popup, nullptr);
    profile->OnLinkAccountClicked();
    EXPECT_TRUE(popup->isOn);
    // Closed by hand, so that isOn afterwards tells whether the next press opened the window
    // again.
    popup->CloseWindow();
    peer.RunFor(1);
    profile->OnLinkAccountClicked();
    EXPECT_FALSE(popup->isOn) << "ignored inside three seconds";
    // Now 1 + 2.5 = 3.5 seconds after the first press but only 2.5 after the ignored one, so an
    // ignored press must not restart the wait.
    peer.RunFor(2.5f);
    profile->OnLinkAccountClicked();
    EXPECT_TRUE(popup->isOn);
}

TEST_F(ProfileWidgets, GoogleButtonFollowsTheAccountRecord) {
    Button* button = CreateButton(root, "Link to Google");
    auto* link = button->sceneObject().AddComponent<Account::GooglePlayLinkButton>();
    // The caption is looked up as the button's first child, so this depends on the order in which
    // CreateButton builds its parts.
    Text* label = button->transform().children().front()->sceneObject().GetComponent<Text>();
    // With no account record it is unknown whether Google is linked, so the button cannot be
    // pressed.
    link->OnAccountInfoUpdate(std::nullopt);
    EXPECT_FALSE(button->interactable);
    Backend::Api::UserAccountInfo record;
    link->OnAccountInfoUpdate(record);
    EXPECT_TRUE(button->interactable);
    EXPECT_EQ(label->text(), "Link to Google");
    // Having GoogleInfo at all is what separates a linked account from the empty record above.
    record.GoogleInfo = Backend::Api::GoogleInfo{"g-1", "a@example.com"};
    link->OnAccountInfoUpdate(record);
    EXPECT_FALSE(button->interactable);
    EXPECT_EQ(label->text(), "(Already Linked to Google)");
}

TEST_F(ProfileWidgets, PickingAnAvatarSignedOutShowsItAndKeepsItForTheNextStart) {
    // Wired as a scene is: the references set before the widget is enabled.
    Image* picture = CreateImage(root, "Avatar", {100, 100});
    // While the object is inactive the new component is not enabled. SetActive(true) below enables
    // it, with its image already assigned, and the first picture appears.
    picture->sceneObject().SetActive(false);
    auto* avatar = picture->sceneObject().AddComponent<Account::UserAvatarImage>();
    avatar->AvatarImageUI = picture;
    picture->sceneObject().SetActive(true);
    EXPECT_EQ(picture->sprite.name, "avatar0");
    auto* picker = SceneObject::Create("Picker")->AddComponent<Account::AvatarPicker>();
    // One pick does three things, checked in turn: the shown picture changes, the id is stored,
    // and the picker hides itself.
    picker->OnPick(2);
    EXPECT_EQ(picture->sprite.name, "avatar2");
    // The fallback of 0 differs from the picked 2, so a key that was not written would fail here.
    EXPECT_EQ(peer.Prefs().GetInt("LocalAvatarID", 0), 2);
    EXPECT_FALSE(picker->sceneObject().activeSelf());
    avatar->OnAvatarUpdated(7);  // outside the pictures: logged, unchanged
    EXPECT_EQ(picture->sprite.name, "avatar2");
}

TEST_F(ProfileWidgets, ABrokenNewsBodyEndsTheListAndACachedPictureShowsAtOnce) {
    auto* news = SceneObject::Create("News")->AddComponent<Account::News>();
    RectTransform* list = CreateUiObject("List", root);
    news->NewsGridRoot = list;
    int made = 0;
    news->NewsGridTemplate = [&made](RectTransform* parent) {
        // Counting inside the template shows how many tiles were really built, and so how far the
        // list got.
        ++made;
        RectTransform* rt = CreateUiObject("Tile", parent);
        auto* tile = rt->sceneObject().AddComponent<Account::NewsGrid>();
        tile->img = CreateImage(rt, "Picture", {10, 10});
        // The placeholder is kept as a scene object, not as an image, because it is switched on
        // and off as a whole.
        tile->defaultImage = &CreateImage(rt, "Placeholder", {10, 10})->sceneObject();
        tile->Title = CreateText(rt, "");
        return tile;
    };
    peer.RunFrame(1.f / 60);  // the panel starts with no news yet
    const Sprite cached = Sprite::FromTexture(Texture::Solid({1, 2, 3, 255}), "cached");
    // The key has to equal the img text of the first item exactly, since the picture is looked up
    // by address.
    Account::NewsGrid::imageCache()["http://127.0.0.1:1/a.png"] = cached;
    Account::News::cachedNews() = std::vector<Backend::Api::NewsItem>{
        {"1", "", "First", R"({"body": "one", "img": "http://127.0.0.1:1/a.png", "link": ""})"},
        {"2", "", "Second", R"({"body": "two", "img": "", "link": ""})"},
        {"3", "", "Broken", "not json"},
        {"4", "", "Never", R"({"body": "four", "img": "", "link": ""})"},
    };
    news->UpdateNewsUI();
    // The fourth item is valid, so skipping only the broken third one would give 3. A count of 2
    // shows that building stops there.
    EXPECT_EQ(made, 2) << "the broken body ends the building; the tiles before it stay";
    auto* first = list->transform().children()[0]->sceneObject().GetComponent<Account::NewsGrid>();
    EXPECT_EQ(first->img->sprite, cached) << "the cached picture, without a download";
    EXPECT_FALSE(first->defaultImage->activeSelf());
    auto* second = list->transform().children()[1]->sceneObject().GetComponent<Account::NewsGrid>();
    EXPECT_TRUE(second->defaultImage->activeSelf()) << "no address keeps the placeholder";
    second->OpenURL();  // an empty link does nothing
}
