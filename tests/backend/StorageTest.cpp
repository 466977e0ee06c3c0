// The storage interface, the same cases on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <thread>

#include "BackendFixture.h"

namespace Korvane::Backend::Testing {
namespace {

class StorageSuite : public BackendTest {
protected:
    // Later balance checks count from the 1000 CD granted here. ASSERT macros need a function
    // returning void, so a failure is recorded with EXPECT and an empty id is returned.
    std::string NewAccount(const std::string& device) {
        auto r = storage->SignInDevice(device, true, now, {{"CD", 1000}});
        EXPECT_TRUE(r.AccountId);
        return r.AccountId.value_or("");
    }
};
KORVANE_ON_EVERY_DATABASE(StorageSuite);

TEST_P(StorageSuite, ConcurrentFirstSignInsOfOneDeviceMakeOneAccount) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and no lock is needed.
    std::vector<std::string> ids(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { ids[i] = storage->SignInDevice("same-device", true, now, {{"CD", 5}}).AccountId.value_or(""); });
    }
    for (auto& t : threads) t.join();
    for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
    EXPECT_EQ(storage->GetBalances(ids[0]).at("CD"), 5);  // starting credits granted once
    // With the create flag false an unknown device gets no account.
    EXPECT_FALSE(storage->SignInDevice("other-device", false, now, {}).AccountId);
}

TEST_P(StorageSuite, GoogleLinkStatuses) {
    // The calls depend on their order, as each status follows from the links made before it.
    std::string a = NewAccount("a"), b = NewAccount("b");
    EXPECT_EQ(storage->LinkGoogle(a, "g1", "a@example.com"), LinkStatus::Linked);
    EXPECT_EQ(storage->LinkGoogle(a, "g1", "a@example.com"), LinkStatus::AlreadyLinkedHere);
    EXPECT_EQ(storage->LinkGoogle(a, "g2", ""), LinkStatus::AccountHasOtherGoogle);
    EXPECT_EQ(storage->LinkGoogle(b, "g1", ""), LinkStatus::GoogleClaimedByOther);
    EXPECT_EQ(storage->LinkGoogle("missing", "g3", ""), LinkStatus::NoAccount);
    EXPECT_EQ(storage->FindGoogleAccount("g1"), a);
    // The refused attempt to link g2 must not have left a link behind.
    EXPECT_FALSE(storage->FindGoogleAccount("g2"));
    EXPECT_EQ(storage->GetAccount(a)->GoogleEmail, "a@example.com");
    EXPECT_FALSE(storage->GetAccount(b)->GoogleId);
}

TEST_P(StorageSuite, PurchaseOutcomes) {
    std::string a = NewAccount("buyer");
    using S = PurchaseStatus;
    // The cases run in order on one account, so balanceAfter carries over: 1000 - 240 = 760 after
    // the first, and each refusal leaves it there.
    struct Case {
        const char* item;
        const char* currency;
        std::int64_t price;
        S status;
        std::int64_t balanceAfter;
    };
    const Case cases[] = {
        {"item.k98", "CD", 240, S::Ok, 760},           {"item.k98", "CD", 240, S::AlreadyOwned, 760},
        {"item.eagle", "CD", 100, S::WrongPrice, 760}, {"item.eagle", "GX", 120, S::WrongCurrency, 760},
        {"item.nope", "CD", 1, S::ItemNotInStore, 760},
    };
    int n = 0;
    // The counter gives every attempt its own instance id, so no purchase can clash with an
    // earlier one on that.
    auto buy = [&](const char* item, const char* currency, std::int64_t price) {
        return storage->Purchase({a, "items_store", item, currency, price, "i" + std::to_string(n++), now}).Status;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buy(c.item, c.currency, c.price), c.status) << c.item << " " << c.price;
        EXPECT_EQ(storage->GetBalances(a).at("CD"), c.balanceAfter) << c.item;
    }
    // A negative grant takes currency away: 760 - 700 = 60, less than the 120 the next item costs.
    storage->GrantCurrency(a, "CD", -700);
    EXPECT_EQ(buy("item.eagle", "CD", 120), S::InsufficientFunds);
    EXPECT_EQ(storage->GetBalances(a).at("CD"), 60);

    auto inventory = storage->GetInventory(a);
    // One item only, so none of the refused purchases reached the inventory.
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0].ItemId, "item.k98");
    EXPECT_EQ(inventory[0].DisplayName, "Kar98k");
    EXPECT_EQ(inventory[0].UnitPrice, 240);
}

TEST_P(StorageSuite, AConsumableItemSellsAgainWhileOwned) {
    std::string a = NewAccount("refiller");
    auto eagle = storage->GetCatalogItem("item.eagle");
    ASSERT_TRUE(eagle);
    EXPECT_FALSE(eagle->Consumable);
    eagle->Consumable = true;
    storage->UpsertCatalogItem(*eagle);
    EXPECT_TRUE(storage->GetCatalogItem("item.eagle")->Consumable);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(storage->Purchase({a, "items_store", "item.eagle", "CD", 120, "e" + std::to_string(i), now}).Status,
                  PurchaseStatus::Ok);
    }
    EXPECT_EQ(storage->GetInventory(a).size(), 3u);
    EXPECT_EQ(storage->GetBalances(a).at("CD"), 1000 - 3 * 120);

    eagle->Consumable = false;  // seeding again without the flag ends the refills
    storage->UpsertCatalogItem(*eagle);
    // The three copies already held now count as ownership, even though they were bought as
    // refills.
    EXPECT_EQ(storage->Purchase({a, "items_store", "item.eagle", "CD", 120, "e9", now}).Status,
              PurchaseStatus::AlreadyOwned);
}

TEST_P(StorageSuite, EventsAreStoredWithinTheAccountsWindowAndCountedPerDay) {
    std::string a = NewAccount("reporter"), b = NewAccount("other");
    const std::int64_t day = now / 86400;
    // The last two values are the window in seconds and the most events an account may store
    // within it.
    auto batch = [&](const std::string& account, std::vector<EventRow> events, std::int64_t at) {
        return storage->AddEvents({account, "session-1", std::move(events), at, 3600, 4});
    };
    EventRow scene{"scene_loaded", R"({"sceneName":"Menu"})", now};
    // This event is a day old but still uses up the window, which goes by arrival time. By event
    // time only two would count at first, and the batch of two after it would fit the limit of 4.
    EventRow yesterday{"scene_loaded", "{}", now - 86400};
    EventRow view{"view_item_list", "{}", now};
    EXPECT_TRUE(batch(a, {scene, yesterday, view}, now));
    EXPECT_FALSE(batch(a, {scene, scene}, now + 10));  // 5 > 4 in the hour: nothing of it is kept
    EXPECT_TRUE(batch(a, {scene}, now + 20));
    EXPECT_TRUE(batch(b, {scene, scene}, now + 20));  // the window is per account
    EXPECT_TRUE(batch(a, {view}, now + 3700));        // the first batch has left the window

    auto counts = storage->CountEvents();
    // Rows are ordered by day, then name, and add up all accounts. Today's scene_loaded is 1 + 1
    // from a and 2 from b; view_item_list is 1 + 1, both dated `now` although the second arrived
    // 3700 seconds later.
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0].Day, day - 1);
    EXPECT_EQ(counts[0].Name, "scene_loaded");
    EXPECT_EQ(counts[0].Count, 1);
    EXPECT_EQ(counts[1].Day, day);
    EXPECT_EQ(counts[1].Name, "scene_loaded");
    EXPECT_EQ(counts[1].Count, 4);
    EXPECT_EQ(counts[2].Name, "view_item_list");
    EXPECT_EQ(counts[2].Count, 2);
}

TEST_P(StorageSuite, SettlementOncePerTokenAndCappedPerWindow) {
    std::string a = NewAccount("settler");
    int computed = 0;
    // By default a ticket 60 seconds old is opened first, just old enough for the 60 seconds
    // claimed. At most 3 settlements are granted per 3600 seconds, and `computed` counts how often
    // the reward callback runs.
    auto settle = [&](const std::string& token, bool openTicket = true) {
        if (openTicket) storage->OpenMatchTicket(a, {"ticket-" + token, now - 60});
        SettlementRequestRow row{a, token, "CD", now, 3600, 3, [&](const SettlementContext&) {
                                     ++computed;
                                     return SettlementGrant{10, 7};
                                 }};
        row.ClaimedSeconds = 60;
        return storage->Settle(row);
    };
    using S = SettlementStatus;
    EXPECT_EQ(settle("t0", false).Status, S::NoTicket);
    // Ten seconds old against 60 claimed, so the claim covers more time than has passed since the
    // ticket was opened.
    storage->OpenMatchTicket(a, {"young", now - 10});
    {
        SettlementRequestRow row{a, "t0", "CD", now, 3600, 3, [](const SettlementContext&) { return SettlementGrant{}; }};
        row.ClaimedSeconds = 60;
        EXPECT_EQ(storage->Settle(row).Status, S::TicketTooYoung);
    }
    EXPECT_EQ(settle("t1").Status, S::Granted);
    // No ticket is open here, yet the answer is AlreadySettled: the token is looked up before the
    // ticket, so a client repeating a request learns that it went through.
    EXPECT_EQ(settle("t1", false).Status, S::AlreadySettled);
    EXPECT_EQ(settle("t1b", false).Status, S::NoTicket);  // the ticket is used up
    now += 10;
    EXPECT_EQ(settle("t2").Status, S::Granted);
    // The two earlier grants of 10 make the 20 it starts from.
    auto third = settle("t3");
    EXPECT_EQ(third.Status, S::Granted);
    EXPECT_EQ(third.OriginalExp, 20);
    EXPECT_EQ(third.NewExp, 30);
    EXPECT_EQ(settle("t4").Status, S::TooMany);
    // t1 is now 3610 seconds old and has left the window, which makes room again. The earlier
    // refusal did not mark t4 as settled, so the same token can still be granted.
    now += 3600;
    EXPECT_EQ(settle("t4").Status, S::Granted);
    // Four grants and four calls: the refused settlements never reached the callback.
    EXPECT_EQ(computed, 4);
    EXPECT_EQ(storage->GetBalances(a).at("CD"), 1000 + 4 * 7);
    EXPECT_EQ(storage->GetAccount(a)->TotalExp, 40);
    EXPECT_EQ(storage->GetAccount(a)->LastSettledAt, now.load());
}

TEST_P(StorageSuite, SessionsExpireAndAreSwept) {
    std::string a = NewAccount("sessions");
    storage->CreateSession("hash-1", a, now + 100);
    EXPECT_EQ(storage->FindSession("hash-1", now), a);
    EXPECT_FALSE(storage->FindSession("hash-2", now));
    // The expiry time itself is already outside the session.
    EXPECT_FALSE(storage->FindSession("hash-1", now + 100));
    storage->DeleteExpiredSessions(now + 100);
    // Asking with the earlier time, at which the session was still valid, shows that the row was
    // deleted and not just filtered out as expired.
    EXPECT_FALSE(storage->FindSession("hash-1", now));
}

TEST_P(StorageSuite, UserDataOverTheKeyLimitWritesNothing) {
    std::string a = NewAccount("data");
    EXPECT_TRUE(storage->SetUserData(a, {{"k1", "1"}, {"k2", "2"}}, now, 3));
    EXPECT_TRUE(storage->SetUserData(a, {{"k1", "one"}}, now, 3));  // updating does not add a key
    // k3 and k4 would make four keys where three are allowed. The whole call is refused, so k1
    // keeps "one" as well.
    EXPECT_FALSE(storage->SetUserData(a, {{"k1", "x"}, {"k3", "3"}, {"k4", "4"}}, now, 3));
    auto data = storage->GetUserData(a);
    EXPECT_EQ(data.size(), 2u);
    EXPECT_EQ(data.at("k1").Value, "one");
}

TEST_P(StorageSuite, SeedingTwiceKeepsOneCopyAndRefusesBrokenFiles) {
    // The fixture has already seeded this database, so the call below is the second seeding.
    auto before = storage->GetStore("items_store");
    SeedFromAssets(*storage, "assets/backend", now);
    EXPECT_EQ(storage->GetStore("items_store").size(), before.size());
    EXPECT_EQ(storage->GetNews(100).size(), 2u);
    EXPECT_TRUE(IsSeeded(*storage));
    for (const char* id : {"item.akm", "item.m4a1", "item.ump", "item.svd", "item.benm4", "item.aristrike", "item.heg",
                           "item.k98", "item.eagle", "item.p90", "item.vector", "item.dt10"}) {
        EXPECT_TRUE(storage->GetCatalogItem(id)) << id;
    }
    EXPECT_THROW(SeedFromAssets(*storage, dir.Path() + "/missing", now), std::runtime_error);
}

TEST_P(StorageSuite, DataSurvivesReopening) {
    std::string a = NewAccount("reopen");
    storage->SetDisplayName(a, "Persistent");
    // The old storage is closed before the new one opens, so nothing held in memory can answer the
    // checks.
    storage.reset();
    storage = OpenStorage(url);
    EXPECT_EQ(storage->GetAccount(a)->DisplayName, "Persistent");
    // The create flag is false, so the id can only come from the stored account.
    EXPECT_EQ(storage->SignInDevice("reopen", false, now, {}).AccountId, a);
}

TEST_P(StorageSuite, AFailingTransactionAmongConcurrentOnesRollsBackOnlyItself) {
    // A type of its own means the catch below takes only the exception thrown on purpose, not a
    // storage error.
    struct Refused {};
    std::vector<std::string> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(NewAccount("batch-" + std::to_string(i)));
    std::vector<std::thread> writers;
    std::atomic<int> refused{0};
    for (int i = 0; i < 16; ++i) {
        writers.emplace_back([&, i] {
            try {
                storage->Write([&](StorageTx& tx) {
                    tx.GrantCurrency(ids[i], "CD", 1);
                    tx.SetDisplayName(ids[i], "written");
                    // Thrown after both writes, so the eight odd transactions have something to
                    // undo.
                    if (i % 2) throw Refused{};
                });
            } catch (const Refused&) {
                ++refused;
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(refused, 8);
    for (int i = 0; i < 16; ++i) {
        bool kept = i % 2 == 0;
        // Even accounts keep the extra 1 and the name; odd ones must show neither, whichever
        // transactions ran beside them.
        EXPECT_EQ(storage->GetBalances(ids[i]).at("CD"), kept ? 1001 : 1000) << i;
        EXPECT_EQ(storage->GetAccount(ids[i])->DisplayName, kept ? "written" : "") << i;
    }
}

// A plain TEST without the fixture, since no database has to exist for an address to be refused.
TEST(StorageAddress, UnknownSchemesAreRefused) {
    EXPECT_THROW(OpenStorage("mysql://x"), StorageError);
    EXPECT_THROW(OpenStorage("sqlite:"), StorageError);
    EXPECT_THROW(OpenStorage("sqlite:/nonexistent-folder/x/y.db"), StorageError);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
