// Match rewards and the back-end client against a real back-end.
#include <gtest/gtest.h>

#include <thread>

#include "AccountFixture.h"
#include "apps/korvane/EmbeddedBackend.h"
#include "game/account/Guid.h"
#include "game/account/MatchRewards.h"

namespace Korvane::Account::Testing {
namespace {

// Adds the step of opening a match to the shared account fixture. The tests that settle rewards
// call it after signing in and before asking for an estimate.
class MatchRewardsTest : public AccountTest {
protected:
    // What a mode does when its match starts.
    void OpenMatch() {
        bool opened = false;
        MatchRewards::OpenMatch([&] { opened = true; });
        // A failed ASSERT here returns from this helper only; the test that called it carries on.
        ASSERT_TRUE(PumpUntil([&] { return opened; }));
    }
};

// Asks for an estimate, settles with the same figures, then repeats the settlement with the same
// token. The second attempt must be refused and leave experience and credits as they were.
TEST_F(MatchRewardsTest, EstimateThenOneSettlementUpdatesTheLevelEverywhere) {
    Launch();
    SignIn();
    OpenMatch();
    now += 3600;
    // The optional stays empty until the callback runs, so a reply of zero could still be told
    // from no reply.
    std::optional<std::pair<double, double>> estimate;
    MatchRewards::MatchRewardEstimation_DeathMatch(600, 0, 12, 2400,
                                                   [&](double exp, double credits) { estimate = {exp, credits}; });
    ASSERT_TRUE(PumpUntil([&] { return estimate.has_value(); }));
    EXPECT_GT(estimate->first, 0);
    EXPECT_GT(estimate->second, 0);

    // Collects the total experience from each progress update, to show that subscribers hear of
    // the settlement and not of the refused repeat.
    std::vector<double> published;
    auto key = AccountManager::PlayerLevelProgressSyncHandler().EventHandlers.Add(
        [&](const PlayerLevelProgress& p) { published.push_back(p.totalExp); });
    // The token is kept in a variable because both settlement calls must carry the same one.
    std::string token = NewGuidString();
    MatchRewards::MatchReward_DeathMatch(600, 0, 12, 2400, false, token, MatchRewards::AdsProvider::None);
    ASSERT_TRUE(PumpUntil([&] { return published.size() == 2; }));
    // The new total equals the estimate itself, since this account had no experience before the
    // match.
    EXPECT_EQ(published.back(), estimate->first);
    EXPECT_EQ(AccountManager::LevelProgress().totalExp, estimate->first);

    // Clearing the log first ensures that the failure text awaited below comes from the repeated
    // call.
    log.Clear();
    now += 900;
    MatchRewards::MatchReward_DeathMatch(600, 0, 12, 2400, false, token, MatchRewards::AdsProvider::None);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("isSuccess: false"); }));
    EXPECT_EQ(published.size(), 2u);  // the repeated token granted nothing and published nothing
    // The handler refers to the local vector, so it is removed before the vector goes out of
    // scope.
    AccountManager::PlayerLevelProgressSyncHandler().EventHandlers.Remove(key);

    // Credits are compared after a fresh inventory request. The cast drops the fraction, so an
    // estimate of 12.7 would mean 512 credits, and a second grant would overshoot.
    AccountManager::singleton()->GetPlayerInventory();
    ASSERT_TRUE(PumpUntil([&] { return AccountManager::Credits() == 500 + static_cast<int>(estimate->second); }));
}

TEST_F(MatchRewardsTest, ZombieSurvivalEstimateAndSettlement) {
    Launch();
    SignIn();
    OpenMatch();
    now += 3600;
    std::optional<double> exp;
    MatchRewards::MatchRewardEstimation_ZombieSurvival(900, 5000, [&](double e, double) { exp = e; });
    ASSERT_TRUE(PumpUntil([&] { return exp.has_value(); }));
    MatchRewards::MatchReward_ZombieSurvival(900, 5000, false, NewGuidString(), MatchRewards::AdsProvider::None);
    // No subscriber is needed here; the test runs frames until the stored total reaches the
    // estimate.
    ASSERT_TRUE(PumpUntil([&] { return AccountManager::LevelProgress().totalExp == *exp; }));
    EXPECT_TRUE(log.Contains("MatchReward_ZombieSurvival result: "));
}

// Sends a purchase with a price the back-end rejects, so that an error reply is certain, then
// checks when and on which thread the callback runs.
TEST_F(MatchRewardsTest, RepliesArriveOnTheMainThreadDuringAFrame) {
    Launch();
    SignIn();
    auto mainThread = std::this_thread::get_id();
    std::optional<Api::ErrorReply> refused;
    std::thread::id calledOn;
    PlayerAccount::Current().Backend().PurchaseItem(
        {"item.test_rifle", 1, "CD", "items_store"}, [](const Api::PurchaseResult&) { ADD_FAILURE() << "bought"; },
        [&](const Api::ErrorReply& e) {
            refused = e;
            calledOn = std::this_thread::get_id();
        });
    // Sleeping without running a frame gives the reply time to arrive. It must still wait in the
    // queue, because delivery happens only while a frame runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(refused) << "a reply may only be delivered by a frame";
    ASSERT_TRUE(PumpUntil([&] { return refused.has_value(); }));
    EXPECT_EQ(calledOn, mainThread);
    EXPECT_EQ(refused->code, 1053);
    EXPECT_EQ(refused->error, "WrongPrice");
}

TEST_F(MatchRewardsTest, AnUnreachableServiceAnswersWithAnError) {
    // Nothing is expected to listen on port 1 of the local machine, so the connection fails.
    Launch("prefs.json", "http://127.0.0.1:1");
    std::optional<Api::ErrorReply> failed;
    PlayerAccount::Current().Backend().GetTitleNews(
        0, [](const Api::NewsResult&) { ADD_FAILURE(); }, [&](const Api::ErrorReply& e) { failed = e; });
    ASSERT_TRUE(PumpUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(failed->code, 1010);
    // Status 0 means no HTTP response was received, which sets this apart from an error the
    // service itself reports.
    EXPECT_EQ(failed->httpStatus, 0);
}

// Plays two program starts on one database file. The first creates the account and spends 120
// credits, and the second must find the balance that was left.
TEST_F(MatchRewardsTest, WithoutAnAddressTheProgramsEmbeddedBackendServesAFreshInstall) {
    // An empty address selects the embedded back-end, whose own address is then passed to the
    // launch.
    auto backend = App::ChooseBackend("", {dir / "data" / "backend.db", "assets/backend"});
    ASSERT_TRUE(backend.embedded);
    Launch("prefs.json", backend.address);
    SignIn();
    EXPECT_EQ(AccountManager::Credits(), 500);
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "backend.db"));
    std::optional<Api::StoreResult> store;
    PlayerAccount::Current().Backend().GetStoreItems(
        "items_store", [&](const Api::StoreResult& s) { store = s; }, [](const Api::ErrorReply& e) { ADD_FAILURE() << e.Report(); });
    ASSERT_TRUE(PumpUntil([&] { return store.has_value(); }));
    ASSERT_FALSE(store->Store.empty());
    bool bought = false;
    PlayerAccount::Current().Backend().PurchaseItem(
        {"item.eagle", 120, "CD", "items_store"}, [&](const Api::PurchaseResult&) { bought = true; },
        [](const Api::ErrorReply& e) { ADD_FAILURE() << e.Report(); });
    ASSERT_TRUE(PumpUntil([&] { return bought; }));

    // The order matters: the game goes first because it uses the back-end. The old back-end is
    // then released before the new one opens the same file; a single assignment would have both
    // alive at once.
    game.reset();
    backend = {};
    backend = App::ChooseBackend("", {dir / "data" / "backend.db", "assets/backend"});
    Launch("prefs.json", backend.address);  // the next start reuses the file without seeding again
    SignIn();
    // 500 starting credits less the 120 spent leaves 380, so the purchase was kept on disk.
    EXPECT_EQ(AccountManager::Credits(), 380);
    EXPECT_FALSE(log.Contains("Embedded back-end seeded"));
}

}  // namespace
}  // namespace Korvane::Account::Testing
