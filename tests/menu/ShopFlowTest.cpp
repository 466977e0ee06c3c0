// What a player does between matches, over a real back-end on a temporary SQLite file: credits earned in a
// settlement buy a gun in the store, the loadout offers it, and the next match hands it to the player. The
// loadout, store and settings pages, the pause menu and the frame counter are drawn offscreen on the way;
// the PNGs stay in the build folder for people to look at.
#include "engine/core/Scene.h"
#include "game/account/AnalyticsManager.h"
#include "game/content/GameContent.h"
#include "game/hud/PauseMenu.h"
#include "game/hud/ShowFPS.h"
#include "game/menu/CustomizeLoadout.h"
#include "game/menu/UserSettings.h"
#include "game/menu/WeaponStore.h"
#include "game/player/EquipmentManager.h"
#include "tests/menu/MenuFixture.h"
#include "tests/support/BuildFolder.h"

namespace Korvane::MenuTesting {

namespace Api = Backend::Api;

class ShopFlow : public MenuTest {
protected:
    void Capture(const std::string& file) {
        game->renderer->RequestCapture();
        Frame();
        EXPECT_TRUE(game->renderer->lastCapture().WritePng(TestSupport::BuildFolder() / file));
    }
    std::int64_t Events(const std::string& name) {
        std::int64_t n = 0;
        for (const auto& c : storage->CountEvents()) {
            if (c.Name == name) n += c.Count;
        }
        return n;
    }
    // Real seconds for the analytics batches (their interval is in the peer's unscaled time).
    bool FlushedUntil(const std::function<bool()>& done) {
        return PumpUntil([&] {
            game->peer.RunFrame(1.f);
            return done();
        });
    }
    Account::StoreItemViewer* Viewer() { return game->peer.scene().FindObjectOfType<Account::StoreItemViewer>(); }
};

TEST_F(ShopFlow, CreditsFromAMatchBuyAGunThatTheLoadoutOffersAndTheNextMatchHands) {
    Launch(true);
    Content::RegisterGameContent();
    Account::AnalyticsManager::Current().Clock = [this] { return now.load(); };
    Frames(6);
    Type("Buyer");
    Key(KeyCode::Return);
    Click(Find("Confirm"));
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::IsLogin(); }));
    Frames(30);
    EXPECT_EQ(Account::AccountManager::Credits(), 500);

    // A ten-minute deathmatch with twelve kills, settled on the service against its match ticket.
    bool opened = false;
    Account::PlayerAccount::Current().Backend().OpenMatch([&](const Api::MatchTicketResult&) { opened = true; },
                                                          [](const Api::ErrorReply& e) { ADD_FAILURE() << e.Report(); });
    ASSERT_TRUE(PumpUntil([&] { return opened; }));
    now += 600;
    std::optional<Api::ExecuteFunctionResult> settled;
    Api::ExecuteFunctionRequest claim;
    claim.FunctionParameter = {{"matchTime", 600}, {"botKills", 12}, {"playerKills", 0}, {"scores", 1200},
                               {"isWatchedAds", false}, {"rewardAdsToken", "match-1"}, {"reawrdAdsProvider", 0}};
    Account::PlayerAccount::Current().Backend().ExecuteFunction(
        "MatchReward_DeathMatch", claim, [&](const Api::ExecuteFunctionResult& r) { settled = r; },
        [](const Api::ErrorReply& e) { ADD_FAILURE() << e.Report(); });
    ASSERT_TRUE(PumpUntil([&] { return settled.has_value(); }));
    ASSERT_TRUE(settled->FunctionResult.value("isSuccess", false)) << settled->FunctionResult.dump();
    Account::AccountManager::singleton()->GetPlayerInventory();
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::Credits() > 500; }));
    const int credits = Account::AccountManager::Credits();

    // The store: one tile per gun for sale, a view-item-list event on the service.
    Frames(60);
    Click(Find("Store"));
    EXPECT_TRUE(Shown("StoreUI"));
    EXPECT_TRUE(Shown("WeaponGrid"));
    EXPECT_TRUE(Shown("Credits"));
    ASSERT_TRUE(PumpUntil([&] { return Shown("item.k98"); })) << log.Dump();
    for (const char* id : {"item.eagle", "item.p90", "item.dt10", "item.vector", "item.k98"}) EXPECT_TRUE(Shown(id)) << id;
    EXPECT_FALSE(Shown("item.akm")) << "a default item is owned";
    Frames(3);
    Capture("store_tiles.png");
    ASSERT_TRUE(FlushedUntil([&] { return Events("view_item_list") == 1; }));

    // Buying the Kar98k: confirmation, congratulation, the balance and the tile follow the service.
    Click(Find("item.k98"));
    ASSERT_TRUE(Shown("ItemViewer"));
    EXPECT_EQ(Viewer()->ItemName->text(), "Kar98k");
    EXPECT_EQ(Viewer()->ItemPriceLabel->text(), "240");
    Frames(3);
    Capture("store_item.png");
    Click(Find("Price"));
    ASSERT_TRUE(Shown("ConfirmButton"));
    Click(Find("ConfirmButton"));
    ASSERT_TRUE(PumpUntil([] { return Account::AccountManager::CheckItemOwningStatus("item.k98"); }));
    EXPECT_EQ(Account::AccountManager::Credits(), credits - 240);
    Click(Find("ConfirmButton"));  // the congratulation
    EXPECT_EQ(Viewer()->ItemPriceLabel->text(), "OWNED");
    EXPECT_FALSE(Viewer()->ItemPrice->interactable);
    ASSERT_TRUE(FlushedUntil([&] { return Events("spend_virtual_currency") == 1; }));

    // A second purchase of the same gun is refused by the service, whatever the client shows.
    Viewer()->OnConfirmPurchase();
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("ItemAlreadyOwned (1060)"); }));
    EXPECT_EQ(Account::AccountManager::Credits(), credits - 240);
    const auto& info = Account::AccountManager::UserCombinedInfo();
    ASSERT_TRUE(info && info->AccountInfo);
    EXPECT_EQ(storage->GetInventory(info->AccountInfo->PlayerId).size(), 1u);
    Click(Find("ConfirmButton"));
    Click(Find("All items"));
    Frames(3);
    EXPECT_FALSE(Shown("item.k98")) << "the owned gun's tile is hidden";
    EXPECT_TRUE(Shown("item.eagle"));
    Click(Find("Back"));

    // The loadout offers it: stepping the primary selector onto it saves it.
    Click(Find("Loadout"));
    Frames(3);
    auto* loadout = game->peer.scene().FindObjectOfType<CustomizeLoadout::CustomizeLoadout>();
    ASSERT_NE(loadout, nullptr);
    const int k98 = CustomizeLoadout::CustomizeLoadout::FindItemIndex(loadout->PrimaryAndSecondaryWeaponList, "item.k98");
    for (int i = 0; i < 20 && loadout->primaryWeaponSelector->index != k98; ++i) loadout->primaryWeaponSelector->ForwardClick();
    ASSERT_EQ(loadout->primaryWeaponSelector->index, k98);
    EXPECT_EQ(game->peer.Prefs().GetString(PrefsKeys::PrimaryWeapon), "item.k98");
    EXPECT_TRUE(loadout->primaryWeaponPreview->IsOwned);
    // A gun not owned is shown locked and leaves the key alone.
    const int eagle = CustomizeLoadout::CustomizeLoadout::FindItemIndex(loadout->PrimaryAndSecondaryWeaponList, "item.eagle");
    for (int i = 0; i < 20 && loadout->secondaryWeaponSelector->index != eagle; ++i) loadout->secondaryWeaponSelector->ForwardClick();
    EXPECT_FALSE(loadout->secondaryWeaponPreview->IsOwned);
    EXPECT_NE(game->peer.Prefs().GetString(PrefsKeys::SecondaryWeapon), "item.eagle");
    Frames(3);
    Capture("loadout_preview.png");
    Click(Find("Back"));

    // The settings: the frame counter on.
    Click(Find("Settings"));
    Frames(4);
    Capture("settings.png");
    Find("SettingsPanel")->GetComponentInChildren<Ui::Switch>()->SetIsOn(true);
    Click(Find("Back"));
    EXPECT_TRUE(UI::UserSettings::Current().IsShowFPSCache);
    EXPECT_TRUE(Shown("FrameCounter"));

    // The next match: the player holds the Kar98k; Escape opens the pause menu over the running game.
    Click(Find("Single player"));
    ASSERT_TRUE(PumpUntil([&] { return game->peer.Scenes().activeSceneName() == "ShootingRange"; }));
    Tessary::EquipmentManager* equipment = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (auto* e : game->peer.scene().FindObjectsOfType<Tessary::EquipmentManager>()) {
            if (e->isLocalPlayer() && e->CurrentEquipmentInfo.value().PrimaryWeaponId == "item.k98") equipment = e;
        }
        return equipment != nullptr;
    }));
    Frames(30);
    Capture("frame_counter.png");
    Key(KeyCode::Escape);
    ASSERT_TRUE(PauseMenu::IsPauseMenuLockControl());
    auto* pause = game->peer.scene().FindObjectOfType<PauseMenu>();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->sensitiveInputField->text(), "1");
    EXPECT_EQ(pause->aimAssistDropdown->value(), 2);
    Frames(3);
    Capture("pause_menu.png");
}

}  // namespace Korvane::MenuTesting
