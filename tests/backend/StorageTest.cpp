// The storage interface, the same cases on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <thread>

#include "BackendFixture.h"

namespace Korvane::Backend::Testing {
namespace {

class StorageSuite : public BackendTest {
protected:
    std::string NewAccount(const std::string& device) {
        auto r = storage->SignInDevice(device, true, now, {{"CD", 1000}});
        EXPECT_TRUE(r.AccountId);
        return r.AccountId.value_or("");
    }
};
KORVANE_ON_EVERY_DATABASE(StorageSuite);

TEST_P(StorageSuite, ConcurrentFirstSignInsOfOneDeviceMakeOneAccount) {
    std::vector<std::thread> threads;
    std::vector<std::string> ids(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { ids[i] = storage->SignInDevice("same-device", true, now, {{"CD", 5}}).AccountId.value_or(""); });
    }
    for (auto& t : threads) t.join();
    for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
    EXPECT_EQ(storage->GetBalances(ids[0]).at("CD"), 5);  // starting credits granted once
    EXPECT_FALSE(storage->SignInDevice("other-device", false, now, {}).AccountId);
}

TEST_P(StorageSuite, GoogleLinkStatuses) {
    std::string a = NewAccount("a"), b = NewAccount("b");
    EXPECT_EQ(storage->LinkGoogle(a, "g1", "a@example.com"), LinkStatus::Linked);
    EXPECT_EQ(storage->LinkGoogle(a, "g1", "a@example.com"), LinkStatus::AlreadyLinkedHere);
    EXPECT_EQ(storage->LinkGoogle(a, "g2", ""), LinkStatus::AccountHasOtherGoogle);
    EXPECT_EQ(storage->LinkGoogle(b, "g1", ""), LinkStatus::GoogleClaimedByOther);
    EXPECT_EQ(storage->LinkGoogle("missing", "g3", ""), LinkStatus::NoAccount);
    EXPECT_EQ(storage->FindGoogleAccount("g1"), a);
    EXPECT_FALSE(storage->FindGoogleAccount("g2"));
    EXPECT_EQ(storage->GetAccount(a)->GoogleEmail, "a@example.com");
    EXPECT_FALSE(storage->GetAccount(b)->GoogleId);
}

TEST_P(StorageSuite, PurchaseOutcomes) {
    std::string a = NewAccount("buyer");
    using S = PurchaseStatus;
    struct Case {
        const char* item;
        const char* currency;
        std::int64_t price;
        S status;
        std::int64_t balanceAfter;
    };
    const Case cases[] = {
        {"item.svd", "CD", 900, S::Ok, 100},          {"item.svd", "CD", 900, S::InsufficientFunds, 100},
        {"item.heg", "CD", 100, S::WrongPrice, 100},  {"item.heg", "GX", 200, S::WrongCurrency, 100},
        {"item.nope", "CD", 1, S::ItemNotInStore, 100},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto outcome = storage->Purchase({a, "items_store", c.item, c.currency, c.price, "i" + std::to_string(n++), now});
        EXPECT_EQ(outcome.Status, c.status) << c.item << " " << c.price;
        EXPECT_EQ(storage->GetBalances(a).at("CD"), c.balanceAfter) << c.item;
    }
    auto inventory = storage->GetInventory(a);
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0].ItemId, "item.svd");
    EXPECT_EQ(inventory[0].DisplayName, "SVD");
    EXPECT_EQ(inventory[0].UnitPrice, 900);
}

TEST_P(StorageSuite, SettlementOncePerTokenAndCappedPerWindow) {
    std::string a = NewAccount("settler");
    int computed = 0;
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
    storage->OpenMatchTicket(a, {"young", now - 10});
    {
        SettlementRequestRow row{a, "t0", "CD", now, 3600, 3, [](const SettlementContext&) { return SettlementGrant{}; }};
        row.ClaimedSeconds = 60;
        EXPECT_EQ(storage->Settle(row).Status, S::TicketTooYoung);
    }
    EXPECT_EQ(settle("t1").Status, S::Granted);
    EXPECT_EQ(settle("t1", false).Status, S::AlreadySettled);
    EXPECT_EQ(settle("t1b", false).Status, S::NoTicket);  // the ticket is used up
    now += 10;
    EXPECT_EQ(settle("t2").Status, S::Granted);
    auto third = settle("t3");
    EXPECT_EQ(third.Status, S::Granted);
    EXPECT_EQ(third.OriginalExp, 20);
    EXPECT_EQ(third.NewExp, 30);
    EXPECT_EQ(settle("t4").Status, S::TooMany);
    now += 3600;
    EXPECT_EQ(settle("t4").Status, S::Granted);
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
    EXPECT_FALSE(storage->FindSession("hash-1", now + 100));
    storage->DeleteExpiredSessions(now + 100);
    EXPECT_FALSE(storage->FindSession("hash-1", now));
}

TEST_P(StorageSuite, UserDataOverTheKeyLimitWritesNothing) {
    std::string a = NewAccount("data");
    EXPECT_TRUE(storage->SetUserData(a, {{"k1", "1"}, {"k2", "2"}}, now, 3));
    EXPECT_TRUE(storage->SetUserData(a, {{"k1", "one"}}, now, 3));  // updating does not add a key
    EXPECT_FALSE(storage->SetUserData(a, {{"k1", "x"}, {"k3", "3"}, {"k4", "4"}}, now, 3));
    auto data = storage->GetUserData(a);
    EXPECT_EQ(data.size(), 2u);
    EXPECT_EQ(data.at("k1").Value, "one");
}

TEST_P(StorageSuite, SeedingTwiceKeepsOneCopyAndRefusesBrokenFiles) {
    auto before = storage->GetStore("items_store");
    SeedFromAssets(*storage, "assets/backend", now);
    EXPECT_EQ(storage->GetStore("items_store").size(), before.size());
    EXPECT_EQ(storage->GetNews(100).size(), 2u);
    EXPECT_TRUE(IsSeeded(*storage));
    for (const char* id : {"item.akm", "item.m4a1", "item.ump", "item.svd", "item.benm4", "item.aristrike", "item.heg"}) {
        EXPECT_TRUE(storage->GetCatalogItem(id)) << id;
    }
    EXPECT_THROW(SeedFromAssets(*storage, dir.Path() + "/missing", now), std::runtime_error);
}

TEST_P(StorageSuite, DataSurvivesReopening) {
    std::string a = NewAccount("reopen");
    storage->SetDisplayName(a, "Persistent");
    storage.reset();
    storage = OpenStorage(url);
    EXPECT_EQ(storage->GetAccount(a)->DisplayName, "Persistent");
    EXPECT_EQ(storage->SignInDevice("reopen", false, now, {}).AccountId, a);
}

TEST_P(StorageSuite, AFailingTransactionAmongConcurrentOnesRollsBackOnlyItself) {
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
        EXPECT_EQ(storage->GetBalances(ids[i]).at("CD"), kept ? 1001 : 1000) << i;
        EXPECT_EQ(storage->GetAccount(ids[i])->DisplayName, kept ? "written" : "") << i;
    }
}

TEST(StorageAddress, UnknownSchemesAreRefused) {
    EXPECT_THROW(OpenStorage("mysql://x"), StorageError);
    EXPECT_THROW(OpenStorage("sqlite:"), StorageError);
    EXPECT_THROW(OpenStorage("sqlite:/nonexistent-folder/x/y.db"), StorageError);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
