// The account manager against a real back-end over loopback.
#include <gtest/gtest.h>

#include <regex>

#include "AccountFixture.h"
#include "game/account/AesOperation.h"

namespace Korvane::Account::Testing {
namespace {

// Adds two round trips to the fixture. Both send a request through the current PlayerAccount and
// run frames until the reply's callback has set a local, so they need a launched game, and the
// tests here call them after SignIn.
class AccountManagerTest : public AccountTest {
protected:
    // The account record as the service has it.
    Api::Json OnService() {
        // Stays empty when the request fails or no reply comes within PumpUntil's ten seconds; the
        // caller then gets an empty Json rather than an abort.
        std::optional<Api::AccountInfoResult> info;
        PlayerAccount::Current().Backend().GetAccountInfo([&](const Api::AccountInfoResult& r) { info = r; },
                                                            [](const Api::ErrorReply& e) { ADD_FAILURE() << e.Report(); });
        PumpUntil([&] { return info.has_value(); });
        return info ? ToJson(info->AccountInfo) : Api::Json();
    }
    // The assertions leave only this function, so a failed purchase is reported but the calling
    // test runs on.
    void Buy(const std::string& item, int price) {
        bool bought = false;
        PlayerAccount::Current().Backend().PurchaseItem(
            {item, price, "CD", "items_store"}, [&](const Api::PurchaseResult&) { bought = true; },
            [](const Api::ErrorReply& e) { ADD_FAILURE() << e.Report(); });
        ASSERT_TRUE(PumpUntil([&] { return bought; }));
        // Ownership is asked of the manager, not of the purchase reply, so the inventory is
        // requested again and the wait lasts until the item shows up in it.
        AccountManager::singleton()->GetPlayerInventory();
        ASSERT_TRUE(PumpUntil([&] { return AccountManager::CheckItemOwningStatus(item); }));
    }
};

TEST_F(AccountManagerTest, FirstLaunchSignsInByANewStoredDeviceIdAndLaterLaunchesReuseIt) {
    Launch();
    std::vector<int> credits;
    // Added before signing in, so that the change from the signed-out value to the account's is
    // recorded as well.
    auto key = AccountManager::PlayerCreditsSyncHandler().EventHandlers.Add([&](const int& c) { credits.push_back(c); });
    SignIn();
    // The handler refers to a local vector. Taking it off here also keeps the second launch's
    // values out of the expected pair.
    AccountManager::PlayerCreditsSyncHandler().EventHandlers.Remove(key);

    auto& prefs = game->peer.Prefs();
    std::string deviceId = prefs.GetString("AndroidDeviceId");
    // The part before the underscore is the device identifier Launch sets; the match covers the
    // whole string, so nothing may follow the last hex group.
    EXPECT_TRUE(std::regex_match(deviceId, std::regex("test-uid_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << deviceId;
    EXPECT_TRUE(log.Contains("Generating new android device id"));
    EXPECT_EQ(prefs.GetInt("AutoLoginMethod"), 1);
    EXPECT_EQ(AccountManager::s_LoginStatus(), LoginStatus::AndroidDeviceLogin);
    ASSERT_EQ(popups.notifications.size(), 1u);
    EXPECT_EQ(popups.notifications[0].title, "Welcome");
    EXPECT_EQ(popups.notifications[0].text, "Logged-in with device");
    EXPECT_EQ(popups.notifications[0].seconds, 4.f);
    EXPECT_EQ(credits, (std::vector<int>{0, 500}));  // the current value at once, then the account's
    EXPECT_EQ(AccountManager::LevelProgress().level, 1.0);
    std::string player = OnService()["PlayerId"];
    // SignIn cleared the log when it began, so this covers the sign-in and the account query after
    // it.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("SessionToken"), std::string::npos);

    // Launches over the same preferences file: the id saved by the first run must be found there
    // and lead to the same player.
    Launch();
    SignIn();
    EXPECT_TRUE(log.Contains("Using saved android device id"));
    EXPECT_EQ(game->peer.Prefs().GetString("AndroidDeviceId"), deviceId);
    EXPECT_EQ(OnService()["PlayerId"], player);
}

TEST_F(AccountManagerTest, TheFirstDeviceNamesTheAccountAndLaterSignInsTakeThatName) {
    Launch();
    AccountManager::SetDisplayName("Ana");
    SignIn();
    // Each check is a fresh request to the service, repeated until the uploaded name is visible
    // there.
    ASSERT_TRUE(PumpUntil([&] { return OnService()["TitleInfo"]["DisplayName"] == "Ana"; }));

    Launch();
    // Renamed while signed out, after the account already has a name: signing in must put "Ana"
    // back both in memory and in the preferences.
    AccountManager::DisplayName("Offline rename");
    SignIn();
    EXPECT_EQ(AccountManager::DisplayName(), "Ana");
    EXPECT_EQ(game->peer.Prefs().GetString("LocalUserName"), "Ana");

    Launch("other-device.json");  // a new account with no local name
    SignIn();
    EXPECT_EQ(AccountManager::DisplayName(), "TheUnknown");
    ASSERT_TRUE(PumpUntil([&] { return OnService()["TitleInfo"]["DisplayName"] == "TheUnknown"; }));
}

TEST_F(AccountManagerTest, OwnershipWorksOfflineFromTheEncryptedCache) {
    Launch();
    EXPECT_FALSE(AccountManager::CheckItemOwningStatus("item.test_rifle"));
    SignIn();
    Buy("item.test_rifle", 300);
    // The account starts with 500 credits, as the first test shows, and the rifle costs 300, which
    // leaves 200.
    EXPECT_EQ(AccountManager::Credits(), 200);
    std::string stored = game->peer.Prefs().GetString("AccountLocalCached_UserInventory");
    EXPECT_EQ(stored.find("item.test_rifle"), std::string::npos);  // not readable as plain JSON

    Launch("prefs.json", "http://127.0.0.1:1");  // no back-end reachable, never signed in
    log.Clear();
    EXPECT_FALSE(AccountManager::IsLogin());
    EXPECT_TRUE(AccountManager::CheckItemOwningStatus("item.test_rifle"));
    // Asked twice on purpose: the log count below shows that the second answer did not read the
    // stored text again.
    EXPECT_TRUE(AccountManager::CheckItemOwningStatus("item.test_rifle"));
    EXPECT_EQ(log.Count("GetLocalInventoryCache, rawStr: "), 1u);  // read once, then kept
    EXPECT_FALSE(AccountManager::CheckItemOwningStatus("item.other"));
    EXPECT_FALSE(AccountManager::CheckItemOwningStatus("ITEM.TEST_RIFLE"));
}

TEST_F(AccountManagerTest, ADamagedCacheReadsAsEmptyAndDefaultItemsStayOwned) {
    // Built with the key the manager itself reads with, which the last step of this test confirms
    // by loading the value undamaged.
    std::string good = AesOperation::EncryptString("Tq7mBz29HrKw4nPd0xLs8VcY",
                                                   R"({"inventory":[{"ItemId":"item.test_rifle"}]})");
    // Each case breaks a different stage. The last one decrypts properly and fails only as JSON,
    // its array being unclosed. The one under another key holds an empty inventory, so there the
    // logged error, not the empty result, tells failure from success.
    const std::pair<const char*, std::string> cases[] = {
        {"not Base64", "!!not base64!!"},
        {"another key", AesOperation::EncryptString("AAAAAAAAAAAAAAAAAAAAAAAA", R"({"inventory":[]})")},
        {"truncated", good.substr(0, 24)},
        {"not the cache's JSON", AesOperation::EncryptString("Tq7mBz29HrKw4nPd0xLs8VcY", "[1,2")},
    };
    for (const auto& [what, value] : cases) {
        // The cache is read once per peer and then kept, so each value needs a new launch and must
        // be stored before the first inventory query.
        Launch();
        game->peer.Prefs().SetString("AccountLocalCached_UserInventory", value);
        log.Clear();
        EXPECT_TRUE(AccountManager::Inventory().empty()) << what;
        EXPECT_EQ(log.Count("GetLocalInventoryCache exp: ", Engine::LogLevel::Error), 1u) << what;
        EXPECT_FALSE(AccountManager::CheckItemOwningStatus("item.test_rifle")) << what;
        // Default items do not depend on the cache, so losing it must not take them away.
        for (const auto& id : AccountManager::DefaultItems()) EXPECT_TRUE(AccountManager::CheckItemOwningStatus(id));
    }
    Launch();
    game->peer.Prefs().SetString("AccountLocalCached_UserInventory", good);
    EXPECT_TRUE(AccountManager::CheckItemOwningStatus("item.test_rifle"));
}

TEST_F(AccountManagerTest, SignedOutDefaults) {
    // A preferences file of its own, so no saved device id, name or inventory plays a part.
    Launch("fresh.json");
    EXPECT_EQ(AccountManager::s_LoginStatus(), LoginStatus::NotLogin);
    EXPECT_TRUE(AccountManager::CheckItemOwningStatus("item.akm"));
    EXPECT_EQ(AccountManager::Credits(), 0);
    PlayerLevelProgress progress = AccountManager::LevelProgress();
    EXPECT_EQ(progress.ToString(), "PlayerLevelProgress: {totalExp: 0, level: 0, currentLevelExp: 0, nextLevelReqExp: 0}");
    AccountManager::UpdateLocalPlayeLevelProgress(PlayerLevelProgress(Api::Json{{"level", 7}}));
    EXPECT_EQ(AccountManager::LevelProgress().level, 0.0);  // not signed in: nothing is stored
    EXPECT_FALSE(AccountManager::IsLinkedToGoogle());

    // A second manager in the same peer destroys itself.
    auto* second = Engine::SceneObject::Create("Again")->AddComponent<AccountManager>();
    (void)second;
    // After a frame with both managers created, the singleton must still be the one Launch made.
    game->peer.RunFrame(1.f / 60);
    EXPECT_EQ(AccountManager::singleton(), game->manager);
}

TEST_F(AccountManagerTest, PlayerLevelProgressReadsWhatIsThere) {
    Launch("fresh.json");
    PlayerLevelProgress full(Api::Json{{"totalExp", 1250}, {"level", 4.0}, {"currentLevelExp", 12.5}, {"nextLevelReqExp", 300}});
    EXPECT_EQ(full.ToString(), "PlayerLevelProgress: {totalExp: 1250, level: 4, currentLevelExp: 12.5, nextLevelReqExp: 300}");
    // Fields missing from the object stay at zero; only the level is given here.
    PlayerLevelProgress partial(Api::Json{{"level", 2}});
    EXPECT_EQ(partial.level, 2.0);
    EXPECT_EQ(partial.totalExp, 0.0);
    log.Clear();
    // With no content at all the values are zero too, but one error is logged. The log is cleared
    // first so that the count belongs to this constructor alone.
    PlayerLevelProgress absent(Api::Json{});
    EXPECT_EQ(absent.level, 0.0);
    EXPECT_EQ(log.Count("PlayerLevelProgress(JsonObject jsonObject): ", Engine::LogLevel::Error), 1u);
}

TEST_F(AccountManagerTest, GoogleOnDesktopIsNotAvailable) {
    Launch();
    // The stored method decides which way AutoLogin goes: device sign-in saves 1, while 3 leads to
    // Google.
    game->peer.Prefs().SetInt("AutoLoginMethod", 3);
    game->manager->AutoLogin();
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Google authenticate failed: NotAvailable"); }));
    EXPECT_TRUE(popups.messages.empty());  // an automatic Google sign-in fails silently
    EXPECT_EQ(AccountManager::s_LoginStatus(), LoginStatus::NotLogin);

    // The same failure after an explicit request does show a message. Messages pile up in the
    // fixture, so the next attempt is recognised by the count reaching 2 and its text is read at
    // index 1.
    game->manager->GooglePlayGameServiceLogin(GooglePlayGameServiceLoginType::SwitchAccount);
    ASSERT_TRUE(PumpUntil([&] { return popups.messages.size() == 1; }));
    EXPECT_EQ(popups.messages[0].title, "Oops! Something Went Wrong");
    EXPECT_EQ(popups.messages[0].text, "Google failed to authorize your login: NotAvailable");

    game->manager->LinkToGoogleAccount();
    ASSERT_TRUE(PumpUntil([&] { return popups.messages.size() == 2; }));
    EXPECT_EQ(popups.messages[1].text, "Google failed to authorize your login: NotAvailable");
}

TEST_F(AccountManagerTest, WithoutAnyPopupManagerTheWindowsAreSkipped) {
    Launch();
    // Has to follow Launch, which installs the fixture's recorder each time.
    PlayerAccount::Current().SetPopups(nullptr);  // the menu's managers, none of which exists here
    SignIn();
    game->manager->GooglePlayGameServiceLogin(GooglePlayGameServiceLoginType::SwitchAccount);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("Google authenticate failed: NotAvailable"); }));
    game->peer.RunFrame(1.f / 60);
    // The failed switch to Google leaves the device sign-in in place.
    EXPECT_TRUE(AccountManager::IsLogin());
    EXPECT_TRUE(popups.notifications.empty());
}

TEST_F(AccountManagerTest, AvatarGoesToTheAccountsUserData) {
    Launch();
    SignIn();
    AccountManager::SetAvatarId(5);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("UpdateUserData success"); }));
    Launch("prefs.json");
    // Overwrites the locally saved avatar, so that the 5 expected below can only have come from
    // the account.
    game->peer.Prefs().SetInt("LocalAvatarID", 0);
    SignIn();
    EXPECT_TRUE(log.Contains("Avatar Id: 5"));
    EXPECT_EQ(AccountManager::AvatarID(), 5);
}

}  // namespace
}  // namespace Korvane::Account::Testing
