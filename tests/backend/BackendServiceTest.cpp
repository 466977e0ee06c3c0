// The service over real HTTP against a real temporary database of each kind.
#include <gtest/gtest.h>

#include <thread>

#include "BackendFixture.h"

namespace Korvane::Backend::Testing {
namespace {

using Api::Json;
using Api::Routes::Functions;

class BackendService : public BackendTest {};
// Each test below runs once per kind of database, and the PostgreSQL run is skipped where no
// server can be started.
KORVANE_ON_EVERY_DATABASE(BackendService);

// A refusal must be a 4xx with a JSON object that carries the numeric code and two texts. The
// context names the case in a failure, which helps because many callers loop over a table.
void ExpectError(const Reply& reply, int code, const std::string& context = "") {
    EXPECT_GE(reply.status, 400) << context;
    EXPECT_LT(reply.status, 500) << context;
    // The ASSERT leaves this helper alone, and the calling test goes on. It has to stand before
    // the lines that look into the object, since value throws on anything else.
    ASSERT_TRUE(reply.body.is_object()) << context;
    // A missing code reads as 0 and so fails the comparison.
    EXPECT_EQ(reply.body.value("code", 0), code) << context << " " << reply.body.dump();
    EXPECT_TRUE(reply.body.contains("error") && reply.body["error"].is_string()) << context;
    EXPECT_TRUE(reply.body.contains("message") && reply.body["message"].is_string()) << context;
}

Json DeathMatchClaim(int matchTime, int kills, int scores) {
    return {{"matchTime", matchTime}, {"botKills", 0}, {"playerKills", kills}, {"scores", scores}};
}

Json DeathMatchSettlement(int matchTime, int kills, int scores, const std::string& token) {
    // Built on the claim, so an estimate and a settlement made with the same arguments carry the
    // same numbers.
    Json j = DeathMatchClaim(matchTime, kills, scores);
    j["isWatchedAds"] = false;
    j["rewardAdsToken"] = token;
    j["reawrdAdsProvider"] = 0;
    return j;
}

TEST_P(BackendService, DeviceSignInCreatesOnceAndReturnsTheSameAccount) {
    Start();
    Json first = DeviceSignIn("device-1_5f0c2a5e-0000-4000-8000-000000000001");
    ASSERT_TRUE(first.contains("PlayerId")) << first.dump();
    EXPECT_TRUE(first["NewlyCreated"].get<bool>());
    const Json& payload = first["InfoResultPayload"];
    EXPECT_FALSE(payload["PlayerProfile"].contains("DisplayName"));  // a new account has no name yet
    EXPECT_FALSE(payload["AccountInfo"].contains("GoogleInfo"));
    // A new account starts with 500; the balances expected in the other tests are counted from it.
    EXPECT_EQ(payload["UserVirtualCurrency"]["CD"], 500);
    EXPECT_TRUE(payload["UserInventory"].empty());
    EXPECT_TRUE(payload["UserData"].empty());

    Json second = DeviceSignIn("device-1_5f0c2a5e-0000-4000-8000-000000000001");
    EXPECT_EQ(second["PlayerId"], first["PlayerId"]);
    EXPECT_FALSE(second["NewlyCreated"].get<bool>());
    // Each sign-in opens a new session, although the account is the same.
    EXPECT_NE(second["SessionToken"], first["SessionToken"]);
    // Base64 without padding carries 6 bits per character, and 256 / 6 rounds up to 43.
    EXPECT_EQ(second["SessionToken"].get<std::string>().size(), 43u);  // 256 random bits

    Api::DeviceLoginRequest unknown;
    unknown.DeviceId = "never-seen";
    // With creation off, an unknown device must be refused with 1001 and not be given an account
    // quietly.
    unknown.CreateAccount = false;
    ExpectError(Client().Call("POST", Api::Routes::AuthDevice, ToJson(unknown)), 1001);
}

// Walks through the calls of a game session in order: name, user data, a second sign-in, level,
// store, purchase, inventory and news. Later steps depend on earlier ones, so ASSERT is used where
// the next lines would read a reply that is not there.
TEST_P(BackendService, AccountFlowOfTheGame) {
    Start();
    std::string token = SignIn("flow-device");

    // The ë takes two bytes in UTF-8 and has to come back unchanged from the database through
    // JSON.
    auto name = Client().Call("PUT", Api::Routes::DisplayName, {{"DisplayName", "Zoë the Brave"}}, token);
    EXPECT_EQ(name.status, 200) << name.body.dump();
    auto data = Client().Call("PATCH", Api::Routes::UserData, {{"Data", {{"AvatarID", "3"}}}}, token);
    EXPECT_EQ(data.status, 200) << data.body.dump();

    // A second sign-in reads the name and the data back, since its payload is built from what was
    // stored.
    Json again = DeviceSignIn("flow-device");
    const Json& payload = again["InfoResultPayload"];
    EXPECT_EQ(payload["PlayerProfile"]["DisplayName"], "Zoë the Brave");
    EXPECT_EQ(payload["UserData"]["AvatarID"]["Value"], "3");
    EXPECT_EQ(payload["AccountInfo"]["TitleInfo"]["DisplayName"], "Zoë the Brave");

    auto progress = Function(token, "getPlayerLevelProgress", nullptr);
    ASSERT_EQ(progress.status, 200) << progress.body.dump();
    const Json& level = progress.body["FunctionResult"];
    EXPECT_EQ(level["level"], 1.0);
    EXPECT_EQ(level["totalExp"], 0.0);
    EXPECT_GT(level["nextLevelReqExp"].get<double>(), 0.0);

    auto store = Client().Call("GET", std::string(Api::Routes::Stores) + "items_store", nullptr, token);
    ASSERT_EQ(store.status, 200) << store.body.dump();
    EXPECT_EQ(store.body["StoreId"], "items_store");
    ASSERT_FALSE(store.body["Store"].empty());
    for (const auto& item : store.body["Store"]) EXPECT_TRUE(item["VirtualCurrencyPrices"].contains("CD"));

    auto bought = Client().Call("POST", Api::Routes::Purchases,
                                {{"ItemId", "item.eagle"}, {"Price", 120}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}},
                                token);
    ASSERT_EQ(bought.status, 200) << bought.body.dump();
    EXPECT_EQ(bought.body["Items"][0]["ItemId"], "item.eagle");
    EXPECT_EQ(bought.body["Items"][0]["DisplayName"], "Desert Eagle");

    auto inventory = Client().Call("GET", Api::Routes::Inventory, nullptr, token);
    // 500 - 120 = 380.
    EXPECT_EQ(inventory.body["VirtualCurrency"]["CD"], 380);
    ASSERT_EQ(inventory.body["Inventory"].size(), 1u);
    // The list covers keys that must be present on an item, whatever their value.
    for (const char* key : {"Annotation", "BundleContents", "BundleParent", "CatalogVersion", "DisplayName",
                            "ItemClass", "ItemId", "ItemInstanceId", "UnitCurrency", "UnitPrice"}) {
        EXPECT_TRUE(inventory.body["Inventory"][0].contains(key)) << key;
    }

    auto news = Client().Call("GET", Api::Routes::News, nullptr, token);
    ASSERT_EQ(news.status, 200);
    ASSERT_FALSE(news.body["News"].empty());
    // The body of a news entry is a string that itself holds JSON, so it is parsed a second time.
    Json body = Json::parse(news.body["News"][0]["Body"].get<std::string>());
    EXPECT_TRUE(body.contains("body") && body.contains("img") && body.contains("link"));

    EXPECT_EQ(Client().Call("GET", Api::Routes::Health).status, 200);
}

// Each route is called without a token, with an unknown one and with a malformed one, and all
// three must give the same 1002, so a client cannot tell them apart.
TEST_P(BackendService, EveryCallButSignInNeedsALiveSession) {
    ServerConfig c = Config();
    c.SessionLifetimeSeconds = 600;
    Start(c);
    std::string token = SignIn("session-device");
    struct Route {
        const char* method;
        std::string path;
    };
    const Route routes[] = {{"POST", Api::Routes::LinkGoogle},   {"GET", Api::Routes::Account},
                            {"GET", Api::Routes::Inventory},     {"PUT", Api::Routes::DisplayName},
                            {"PATCH", Api::Routes::UserData},    {"POST", std::string(Functions) + "getPlayerLevelProgress"},
                            {"GET", "/v1/stores/items_store"},   {"POST", Api::Routes::Purchases},
                            {"GET", Api::Routes::News},          {"POST", Api::Routes::Matches},
                            {"POST", Api::Routes::Events}};
    // It has the 43 characters of a real token, so it has to be refused because no such session
    // exists and not because of its length.
    const std::string forged(43, 'A');
    for (const auto& r : routes) {
        // The body is an empty object, which lacks the fields several of these routes require.
        // Getting 1002 and not 1000 means that the session is checked before the body.
        ExpectError(Client().Call(r.method, r.path, Json::object()), 1002, r.path + " without a token");
        ExpectError(Client().Call(r.method, r.path, Json::object(), forged), 1002, r.path + " with a forged token");
        ExpectError(Client().Call(r.method, r.path, Json::object(), "short"), 1002, r.path + " with a malformed token");
    }
    // Shows that the token is still good, so the refusal below can only come from the clock.
    EXPECT_EQ(Client().Call("GET", Api::Routes::Account, nullptr, token).status, 200);
    // One second past the lifetime of 600.
    now += 601;
    ExpectError(Client().Call("GET", Api::Routes::Account, nullptr, token), 1002, "expired");
}

TEST_P(BackendService, MalformedRequestsGetAnErrorAndChangeNothing) {
    Start();
    std::string token = SignIn("strict-device");
    // Gives the account a known name, so a refused change that was stored all the same would show
    // at the end.
    ASSERT_EQ(Client().Call("PUT", Api::Routes::DisplayName, {{"DisplayName", "Keeper"}}, token).status, 200);
    std::string longName(26, 'x');
    std::string manyKeys = "{\"Data\":{";
    // Builds the keys k0 to k16, which makes 17.
    for (int i = 0; i < 17; ++i) manyKeys += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":\"v\"";
    manyKeys += "}}";
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        std::string body;
        int code;
    };
    const std::string fn = Functions;
    // Some rows are chosen for what a looser check would do with them. 4294967496 is 2^32 + 200,
    // which cut to 32 bits becomes 200, the price the rows beside it use. The bytes C3 28 start a
    // two-byte UTF-8 sequence without its second byte. 31 February has the right shape but is no
    // date. An unknown function or route gives 1005, and the others 1000.
    const Case cases[] = {
        {"not JSON", "PUT", Api::Routes::DisplayName, "{\"DisplayName\":", 1000},
        {"not an object", "PUT", Api::Routes::DisplayName, "[1,2]", 1000},
        {"name of a number", "PUT", Api::Routes::DisplayName, R"({"DisplayName":5})", 1000},
        {"empty name", "PUT", Api::Routes::DisplayName, R"({"DisplayName":""})", 1000},
        {"blank name", "PUT", Api::Routes::DisplayName, R"({"DisplayName":"   "})", 1000},
        {"long name", "PUT", Api::Routes::DisplayName, "{\"DisplayName\":\"" + longName + "\"}", 1000},
        {"control character", "PUT", Api::Routes::DisplayName, R"({"DisplayName":"a\u0007b"})", 1000},
        {"bad UTF-8", "PUT", Api::Routes::DisplayName, "{\"DisplayName\":\"\xc3\x28\"}", 1000},
        {"user data not strings", "PATCH", Api::Routes::UserData, R"({"Data":{"AvatarID":3}})", 1000},
        {"user data bad key", "PATCH", Api::Routes::UserData, R"({"Data":{"a b":"1"}})", 1000},
        {"user data empty", "PATCH", Api::Routes::UserData, R"({"Data":{}})", 1000},
        {"user data too many keys", "PATCH", Api::Routes::UserData, manyKeys, 1000},
        {"negative price", "POST", Api::Routes::Purchases,
         R"({"ItemId":"item.heg","Price":-200,"VirtualCurrency":"CD","StoreId":"items_store"})", 1000},
        {"price not an integer", "POST", Api::Routes::Purchases,
         R"({"ItemId":"item.heg","Price":"200","VirtualCurrency":"CD","StoreId":"items_store"})", 1000},
        {"price beyond 32 bits", "POST", Api::Routes::Purchases,
         R"({"ItemId":"item.heg","Price":4294967496,"VirtualCurrency":"CD","StoreId":"items_store"})", 1000},
        {"missing store", "POST", Api::Routes::Purchases, R"({"ItemId":"item.heg","Price":200,"VirtualCurrency":"CD"})",
         1000},
        {"unknown function", "POST", fn + "grantMeCredits", "{}", 1005},
        {"claim without matchTime", "POST", fn + "MatchRewardEstimation_DeathMatch",
         R"({"FunctionParameter":{"botKills":0,"playerKills":1,"scores":1}})", 1000},
        {"negative kills", "POST", fn + "MatchReward_DeathMatch",
         R"({"FunctionParameter":{"matchTime":300,"botKills":0,"playerKills":-5,"scores":1,"isWatchedAds":false,"rewardAdsToken":"t1","reawrdAdsProvider":0}})",
         1000},
        {"fractional score", "POST", fn + "MatchReward_ZBSurvival",
         R"({"FunctionParameter":{"matchTime":300,"scores":1.5,"isWatchedAds":false,"rewardAdsToken":"t2","reawrdAdsProvider":0}})",
         1000},
        {"bad ads token", "POST", fn + "MatchReward_ZBSurvival",
         R"({"FunctionParameter":{"matchTime":300,"scores":10,"isWatchedAds":false,"rewardAdsToken":"'; DROP TABLE accounts; --","reawrdAdsProvider":0}})",
         1000},
        {"argument not an object", "POST", fn + "MatchRewardEstimation_ZBSurvival", R"({"FunctionParameter":[1]})", 1000},
        {"unknown route", "GET", "/v1/nothing-here", "", 1005},
        {"no events", "POST", Api::Routes::Events, R"({"Events":[]})", 1000},
        {"event without a name", "POST", Api::Routes::Events, R"({"Events":[{"Parameters":{}}]})", 1000},
        {"event name with SQL", "POST", Api::Routes::Events, R"({"Events":[{"Name":"x'); DROP TABLE events; --"}]})",
         1000},
        {"parameter of an object", "POST", Api::Routes::Events, R"({"Events":[{"Name":"a","Parameters":{"p":{}}}]})",
         1000},
        {"long parameter", "POST", Api::Routes::Events,
         "{\"Events\":[{\"Name\":\"a\",\"Parameters\":{\"p\":\"" + std::string(101, 'v') + "\"}}]}", 1000},
        {"time not ISO", "POST", Api::Routes::Events, R"({"Events":[{"Name":"a","Time":"yesterday"}]})", 1000},
        {"time of 31 February", "POST", Api::Routes::Events, R"({"Events":[{"Name":"a","Time":"2026-02-31T00:00:00Z"}]})",
         1000},
        {"time far ahead", "POST", Api::Routes::Events, R"({"Events":[{"Name":"a","Time":"2099-01-01T00:00:00Z"}]})",
         1000},
    };
    for (const auto& c : cases) {
        // Raw sends the text as it stands. Call takes a JSON value, which could not hold a body
        // that breaks off in the middle.
        ExpectError(Client().Raw(c.method, c.path, c.body, "application/json", token), c.code, c.what);
    }
    Api::DeviceLoginRequest bad;
    bad.DeviceId = "has space";
    bad.CreateAccount = true;
    ExpectError(Client().Call("POST", Api::Routes::AuthDevice, ToJson(bad)), 1000, "device id with a space");

    // After all the refusals the name, balance, user data, inventory and experience must be as
    // they were before the loop.
    auto account = Client().Call("GET", Api::Routes::Account, nullptr, token).body;
    EXPECT_EQ(account["AccountInfo"]["TitleInfo"]["DisplayName"], "Keeper");
    EXPECT_EQ(Credits(token), 500);
    // User data is read from the payload of a fresh sign-in.
    auto payload = DeviceSignIn("strict-device")["InfoResultPayload"];
    EXPECT_TRUE(payload["UserData"].empty());
    EXPECT_TRUE(payload["UserInventory"].empty());
    EXPECT_EQ(Function(token, "getPlayerLevelProgress", nullptr).body["FunctionResult"]["totalExp"], 0.0);
}

TEST_P(BackendService, PurchaseRefusals) {
    Start();
    std::string token = SignIn("buyer");
    // The defaults describe a valid purchase, so each call below changes one thing and names the
    // code expected for it.
    auto buy = [&](const std::string& item, int price, const std::string& currency = "CD",
                   const std::string& store = "items_store") {
        return Client().Call("POST", Api::Routes::Purchases,
                             {{"ItemId", item}, {"Price", price}, {"VirtualCurrency", currency}, {"StoreId", store}}, token);
    };
    // The price sent by the client must equal the store's 120 exactly. One credit less or more is
    // refused with 1053, so the client cannot set the price and is not charged one it did not see.
    ExpectError(buy("item.eagle", 119), 1053, "price below the store's");
    ExpectError(buy("item.eagle", 121), 1053, "price above the store's");
    ExpectError(buy("item.nothing", 10), 1007, "unknown item");
    ExpectError(buy("item.akm", 600), 1007, "a default item is not sold");
    ExpectError(buy("item.eagle", 120, "GX"), 1008, "unknown currency");
    ExpectError(buy("item.eagle", 120, "CD", "other_store"), 1007, "unknown store");
    ExpectError(Client().Call("GET", "/v1/stores/other_store", nullptr, token), 1005, "unknown store listing");
    // None of the refusals above may have taken credits.
    EXPECT_EQ(Credits(token), 500);
    EXPECT_EQ(buy("item.eagle", 120).status, 200);
    ExpectError(buy("item.eagle", 120), 1060, "already owned");
    EXPECT_EQ(Credits(token), 380);
    // A negative grant lowers the balance, 380 - 300 = 80, without a purchase. The price of 240
    // asked for next is the right one, so 1059 can only stem from the balance.
    storage->GrantCurrency(PlayerIdOf(token), "CD", -300);
    ExpectError(buy("item.k98", 240), 1059, "240 with 80");
    EXPECT_EQ(Credits(token), 80);
}

// Twelve clients buy the same gun at once. The balance of 500 would pay for two at 200, so the
// money does not stop a second sale; the check for ownership and the insert have to hold together
// under concurrency.
TEST_P(BackendService, ConcurrentPurchasesOfOneGunSellItOnce) {
    Start();
    std::string token = SignIn("eager");
    std::atomic<int> ok{0}, owned{0}, other{0};
    std::vector<std::thread> buyers;
    for (int i = 0; i < 12; ++i) {
        // Each thread makes its own client, and the shared counters are atomic. Results are
        // compared after the joins.
        buyers.emplace_back([&] {
            auto r = Client().Call(
                "POST", Api::Routes::Purchases,
                {{"ItemId", "item.vector"}, {"Price", 200}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}}, token);
            if (r.status == 200) {
                ++ok;
            } else if (r.body.is_object() && r.body.value("code", 0) == 1060) {
                ++owned;
            } else {
                ++other;
            }
        });
    }
    for (auto& t : buyers) t.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(owned, 11);
    EXPECT_EQ(other, 0);
    // One sale of 200 leaves 300, so none of the eleven refused buyers was charged.
    EXPECT_EQ(Credits(token), 300);
}

// The counterpart of the test above: here owning the item is no obstacle, and only the balance
// limits the sales. A check of the balance made apart from the charge would let more than ten
// through or drive it below zero.
TEST_P(BackendService, FiftyConcurrentPurchasesAgainstABalanceForTen) {
    Start();
    std::string token = SignIn("rich-kid");
    const int price = 120;  // item.eagle, sold here as a refill
    auto eagle = storage->GetCatalogItem("item.eagle");
    // Marked as consumable, the item can be bought again and again, so the refusals are 1059 for
    // the balance and not 1060 for an item already owned. The change goes straight into the
    // storage shared with the service.
    eagle->Consumable = true;
    storage->UpsertCatalogItem(*eagle);
    // 1200 - 500 = 700 tops the starting credits up to the price of ten.
    storage->GrantCurrency(PlayerIdOf(token), "CD", 10 * price - 500);
    ASSERT_EQ(Credits(token), 10 * price);

    std::atomic<int> ok{0}, refused{0}, other{0};
    std::mutex otherMutex;
    std::vector<std::string> others;
    std::vector<std::thread> buyers;
    for (int i = 0; i < 50; ++i) {
        buyers.emplace_back([&] {
            auto r = Client().Call(
                "POST", Api::Routes::Purchases,
                {{"ItemId", "item.eagle"}, {"Price", price}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}}, token);
            if (r.status == 200) {
                ++ok;
            } else if (r.body.is_object() && r.body.value("code", 0) == 1059) {
                ++refused;
            } else {
                ++other;
                // The vector needs a lock where the counters do not. After the joins it is read
                // without one.
                std::lock_guard lock(otherMutex);
                others.push_back(std::to_string(r.status) + " " + r.body.dump());
            }
        });
    }
    for (auto& t : buyers) t.join();
    // Replies of any other kind, such as a database error under load, are printed one by one,
    // which says more than a wrong count.
    for (const auto& o : others) ADD_FAILURE() << "unexpected reply: " << o;
    EXPECT_EQ(ok, 10);
    EXPECT_EQ(refused, 40);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Credits(token), 0);
    // Ten sales must also mean ten separate entries, as the same item is not merged into one.
    EXPECT_EQ(Client().Call("GET", Api::Routes::Inventory, nullptr, token).body["Inventory"].size(), 10u);
}

// An estimate has to promise exactly what the settlement then pays, and sending the settlement
// again must not pay twice.
TEST_P(BackendService, EstimateMatchesSettlementWhichIsGrantedOncePerToken) {
    Start();
    std::string token = SignIn("winner");
    // The ticket is opened before the clock moves, so at the settlement it is 3600 s old and
    // covers the claimed 600 s.
    OpenMatch(token);
    now += 3600;  // the account has existed long enough for the match
    auto estimate = Function(token, "MatchRewardEstimation_DeathMatch", DeathMatchClaim(600, 12, 2400));
    ASSERT_EQ(estimate.status, 200) << estimate.body.dump();
    double exp = estimate.body["FunctionResult"]["expEarned"];
    double credits = estimate.body["FunctionResult"]["creditEarned"];
    EXPECT_GT(exp, 0);
    EXPECT_GT(credits, 0);

    const std::string adsToken = "0e4c8d52-1b7a-4c52-9d5e-3f0a6b1c2d3e";
    auto settled = Function(token, "MatchReward_DeathMatch", DeathMatchSettlement(600, 12, 2400, adsToken));
    ASSERT_EQ(settled.status, 200) << settled.body.dump();
    const Json& result = settled.body["FunctionResult"];
    // A refused settlement also answers with status 200, so isSuccess is the field that tells
    // whether anything was granted.
    EXPECT_TRUE(result["isSuccess"].get<bool>());
    EXPECT_TRUE(result["messageValue"].is_string());
    // The account starts without experience, so its new total equals the estimate.
    EXPECT_EQ(result["playerNewLevelProgress"]["totalExp"], exp);
    EXPECT_EQ(result["playerOriginalLevelProgress"]["totalExp"], 0.0);
    EXPECT_EQ(Credits(token), 500 + static_cast<std::int64_t>(credits));

    // The wait leaves room for another match of 600 s, so the repeat is not turned down for lack
    // of time.
    now += 900;
    auto again = Function(token, "MatchReward_DeathMatch", DeathMatchSettlement(600, 12, 2400, adsToken));
    ASSERT_EQ(again.status, 200);
    EXPECT_FALSE(again.body["FunctionResult"]["isSuccess"].get<bool>());
    // Balance and experience are read again, because a reply that says no would not prove that
    // nothing was granted.
    EXPECT_EQ(Credits(token), 500 + static_cast<std::int64_t>(credits));
    EXPECT_EQ(Function(token, "getPlayerLevelProgress", nullptr).body["FunctionResult"]["totalExp"], exp);
}

// Eight settlements with one token arrive together, as when a client repeats a request whose reply
// was lost. Recording the token and paying the reward have to happen as one step for exactly one
// to succeed.
TEST_P(BackendService, ConcurrentSettlementsOfOneTokenGrantOnce) {
    Start();
    std::string token = SignIn("racer");
    OpenMatch(token);
    now += 3600;
    std::atomic<int> granted{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) {
        racers.emplace_back([&] {
            auto r = Function(token, "MatchReward_ZBSurvival",
                              {{"matchTime", 900}, {"scores", 5000}, {"isWatchedAds", false},
                               {"rewardAdsToken", "same-token"}, {"reawrdAdsProvider", 0}});
            // Refusals count as normal here; value falls back to false when the field is missing.
            if (r.status == 200 && r.body["FunctionResult"].value("isSuccess", false)) ++granted;
        });
    }
    for (auto& t : racers) t.join();
    EXPECT_EQ(granted, 1);
}

// Goes through the limits on a claim one after another on a single account. The clock and the
// settlements add up, so the order of the steps matters.
TEST_P(BackendService, RewardClaimsAreBounded) {
    Start();
    std::string token = SignIn("cheater");
    OpenMatch(token);
    // The same rules that Config() hands to the service, so the bounds below follow the asset and
    // need no fixed numbers.
    RewardRules rules = AssetRewards();

    // A match cannot be longer than the account has existed.
    now += 120;
    auto young = Function(token, "MatchRewardEstimation_DeathMatch", DeathMatchClaim(1800, 0, 0));
    // The claim says 1800 s while account and ticket are 120 s old, so the estimate must equal the
    // one for an honest match of 120 s. An estimate shortens the claim, whereas the settlement
    // below is refused.
    auto honest = RewardRules::Compute(rules.DeathMatch, {120, 0, 0}, 120);
    EXPECT_EQ(young.body["FunctionResult"]["expEarned"], honest.Exp);

    // The ticket is now 20120 s old, far less than the 2,000,000,000 s claimed next, which still
    // fits an int.
    now += 20000;
    // A match longer than its ticket is old is refused outright…
    auto overlong = Function(token, "MatchReward_DeathMatch",
                             DeathMatchSettlement(2'000'000'000, 2'000'000'000, 2'000'000'000, "overlong-1"));
    ASSERT_EQ(overlong.status, 200) << overlong.body.dump();
    EXPECT_FALSE(overlong.body["FunctionResult"]["isSuccess"].get<bool>());
    EXPECT_EQ(Credits(token), 500);
    // …and absurd tallies are clamped to what a match of that length allows.
    auto absurd = Function(token, "MatchReward_DeathMatch",
                           DeathMatchSettlement(1800, 2'000'000'000, 2'000'000'000, "absurd-1"));
    ASSERT_EQ(absurd.status, 200) << absurd.body.dump();
    ASSERT_TRUE(absurd.body["FunctionResult"].value("isSuccess", false)) << absurd.body.dump();
    // The refused settlement left the ticket open, so this one succeeds with it, and the tallies
    // may pay no more than the maximum for a single match.
    EXPECT_LE(Credits(token), 500 + rules.DeathMatch.MaxCredits);
    EXPECT_LE(absurd.body["FunctionResult"]["playerNewLevelProgress"]["totalExp"].get<double>(), rules.DeathMatch.MaxExp);

    // Right after a settlement another full-length match is not possible.
    auto tooSoon = Function(token, "MatchRewardEstimation_DeathMatch", DeathMatchClaim(1800, 60, 6000));
    EXPECT_EQ(tooSoon.body["FunctionResult"]["creditEarned"], 0);

    // Settlements per window are capped even with fresh tokens and short matches.
    int granted = 0;
    // Each round opens a ticket, lets 61 s pass and claims exactly 61 s under a new token. Ticket,
    // length and token are therefore in order each time, and the count per window is what stops
    // the rest. Five extra rounds go past the limit.
    for (int i = 0; i < rules.MaxSettlementsPerWindow + 5; ++i) {
        OpenMatch(token);
        now += 61;
        auto r = Function(token, "MatchReward_DeathMatch", DeathMatchSettlement(61, 0, 0, "cap-" + std::to_string(i)));
        ASSERT_EQ(r.status, 200) << r.body.dump();
        if (r.body["FunctionResult"].value("isSuccess", false)) ++granted;
    }
    EXPECT_EQ(granted, rules.MaxSettlementsPerWindow - 1);  // the absurd one counts too
}

TEST_P(BackendService, ASettlementNeedsAnOpenTicketOldEnoughAndUsesItUp) {
    Start();
    std::string token = SignIn("ticket-holder");
    // Makes the account old enough for each claim below, so the refusals come from the ticket and
    // not from the age of the account.
    now += 3600;
    auto settle = [&](int matchTime, const std::string& adsToken) {
        // The reply must have status 200 even when the claim is refused. The result is returned by
        // value because r ends with the lambda.
        auto r = Function(token, "MatchReward_DeathMatch", DeathMatchSettlement(matchTime, 5, 500, adsToken));
        EXPECT_EQ(r.status, 200) << r.body.dump();
        return r.body["FunctionResult"];
    };
    EXPECT_FALSE(settle(600, "no-ticket")["isSuccess"].get<bool>());
    // Without a ticket the estimate promises nothing either, in line with the settlement.
    EXPECT_EQ(Function(token, "MatchRewardEstimation_DeathMatch", DeathMatchClaim(600, 5, 500))
                  .body["FunctionResult"]["expEarned"],
              0);

    OpenMatch(token);
    now += 300;
    // This refusal must not use the ticket up: 300 s later the same ticket is exactly 600 s old,
    // and the same claim is accepted without opening another. An age equal to the claim is enough.
    EXPECT_FALSE(settle(600, "too-young")["isSuccess"].get<bool>());  // opened 300 s ago, claims 600
    now += 300;
    EXPECT_TRUE(settle(600, "in-time")["isSuccess"].get<bool>());
    std::int64_t credits = Credits(token);
    // 900 s would cover another match of 600 s, so only the used ticket stands in the way.
    now += 900;
    EXPECT_FALSE(settle(600, "ticket-used")["isSuccess"].get<bool>());  // one settlement per ticket
    EXPECT_EQ(Credits(token), credits);

    // Opening a new ticket replaces the open one, so tickets cannot be stockpiled.
    OpenMatch(token);
    now += 100;
    OpenMatch(token);
    now += 100;
    // The first of the two tickets would be 200 s old and cover the 150 s claimed; the second is
    // 100 s old and does not. The refusal shows that the newer one counts.
    EXPECT_FALSE(settle(150, "stockpiled")["isSuccess"].get<bool>());
    ExpectError(Client().Call("POST", Api::Routes::Matches, Json::object(), ""), 1002, "a ticket needs a session");
}

// Long matches with high tallies are settled until both daily caps are reached, and the totals
// must then stop exactly at the caps and not merely near them.
TEST_P(BackendService, EarningsAreCappedPerDay) {
    ServerConfig c = Config();
    c.Rewards.DailyCreditCap = 300;
    c.Rewards.DailyExpCap = 1500;
    // Raised far above the six settlements here, so the count per window does not end the run
    // before the caps do.
    c.Rewards.MaxSettlementsPerWindow = 1000;
    Start(c);
    std::string token = SignIn("grinder");
    std::int64_t exp = 0;
    // Six rounds of 1800 s take three hours, so they fall within one day.
    for (int i = 0; i < 6; ++i) {
        OpenMatch(token);
        now += 1800;
        auto r = Function(token, "MatchReward_DeathMatch", DeathMatchSettlement(1800, 180, 18000, "day-" + std::to_string(i)));
        ASSERT_EQ(r.status, 200) << r.body.dump();
        // The last value remains after the loop, the total after all six matches.
        exp = static_cast<std::int64_t>(r.body["FunctionResult"]["playerNewLevelProgress"]["totalExp"].get<double>());
    }
    // The 500 each account starts with are not earnings and do not count toward the cap.
    EXPECT_EQ(Credits(token), 500 + 300);
    EXPECT_EQ(exp, 1500);
    // A day after the first settlements the cap has room again.
    now += 24 * 3600;
    // A day may be longer than the session lives, so a new token is taken for the same device.
    token = SignIn("grinder");
    OpenMatch(token);
    now += 1800;
    Function(token, "MatchReward_DeathMatch", DeathMatchSettlement(1800, 180, 18000, "next-day"));
    // The balance stood at 800, so any grant at all shows that the cap has opened again.
    EXPECT_GT(Credits(token), 800);
}

TEST_P(BackendService, EventBatchesAreStoredWithAccountAndSessionAndBounded) {
    Start();
    std::string token = SignIn("reporting-device");
    // The three events cover the allowed forms: with a time in the past, with parameters of text
    // and number, and with a name alone.
    Json batch = {{"Events",
                   {{{"Name", "scene_loaded"}, {"Parameters", {{"sceneName", "Menu"}}}, {"Time", IsoTime(now - 90)}},
                    {{"Name", "spend_virtual_currency"},
                     {"Parameters", {{"item_name", "item.k98"}, {"value", 240}, {"virtual_currency_name", "CD"}}}},
                    {{"Name", "view_item_list"}}}}};
    auto reply = Client().Call("POST", Api::Routes::Events, batch, token);
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["Accepted"], 3);

    // Counts are grouped by name, so three different events give three rows of one each.
    auto counts = storage->CountEvents();
    ASSERT_EQ(counts.size(), 3u);
    for (const auto& c : counts) EXPECT_EQ(c.Count, 1) << c.Name;

    std::string many = "{\"Events\":[";
    for (int i = 0; i < 51; ++i) many += std::string(i ? "," : "") + "{\"Name\":\"tick\"}";
    many += "]}";
    // The batch is one over the limit of 50 and is refused as a whole. None of its events may
    // count toward the hourly window, or the sum further down would come out higher.
    ExpectError(Client().Raw("POST", Api::Routes::Events, many, "application/json", token), 1000, "51 in one batch");

    // The hourly window per account: full batches until the limit, then 1004 and nothing stored.
    Json fifty = {{"Events", Json::array()}};
    for (int i = 0; i < 50; ++i) fifty["Events"].push_back({{"Name", "tick"}});
    int accepted = 0;
    Reply last;
    // Twenty rounds are more than the window allows, so the loop ends through the break, and last
    // then holds the refused reply.
    for (int i = 0; i < 20; ++i) {
        last = Client().Call("POST", Api::Routes::Events, fifty, token);
        if (last.status != 200) break;
        ++accepted;
    }
    EXPECT_EQ(accepted, 11);  // 3 + 11 × 50 = 553; a 12th batch would pass 600
    ExpectError(last, 1004, "over the window");
    // One second more than an hour puts the earlier events outside the window.
    now += 3601;
    EXPECT_EQ(Client().Call("POST", Api::Routes::Events, fifty, token).status, 200);
}

// Name, purchase, balance and session are written through one service and read through a second
// one on a new database connection, so nothing kept in memory can answer for them.
TEST_P(BackendService, DataSurvivesARestart) {
    Start();
    std::string token = SignIn("durable");
    ASSERT_EQ(Client().Call("PUT", Api::Routes::DisplayName, {{"DisplayName", "Stays"}}, token).status, 200);
    ASSERT_EQ(Client()
                  .Call("POST", Api::Routes::Purchases,
                        {{"ItemId", "item.eagle"}, {"Price", 120}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}},
                        token)
                  .status,
              200);
    // Read before the restart, for comparison with what the same token yields afterwards.
    std::string player = PlayerIdOf(token);

    Restart();
    EXPECT_EQ(PlayerIdOf(token), player);  // the session outlives the process
    EXPECT_EQ(Credits(token), 380);
    Json again = DeviceSignIn("durable");
    EXPECT_EQ(again["PlayerId"], player);
    EXPECT_EQ(again["InfoResultPayload"]["PlayerProfile"]["DisplayName"], "Stays");
    EXPECT_EQ(again["InfoResultPayload"]["UserInventory"][0]["ItemId"], "item.eagle");
}

// Collects each token and code as it is used, takes the calls through success and failure, and
// then searches each log line for each of them.
TEST_P(BackendService, SessionTokensAndGoogleCodesNeverReachTheLog) {
    FakeGoogle google;
    ServerConfig c = Config();
    c.Google = google.Config();
    Start(c);
    std::vector<std::string> secrets;
    std::string token = SignIn("quiet-device");
    secrets.push_back(token);
    secrets.push_back(DeviceSignIn("quiet-device")["SessionToken"]);
    // Issuing makes the fake accept the code for this Google account. Each exchange below uses a
    // code of its own.
    google.Issue("code-linking-4f9a", {.sub = "g-quiet"}, now);
    secrets.push_back("code-linking-4f9a");
    EXPECT_EQ(Client().Call("POST", Api::Routes::LinkGoogle, {{"ServerAuthCode", "code-linking-4f9a"}}, token).status, 200);
    google.Issue("code-signin-77c1", {.sub = "g-quiet"}, now);
    secrets.push_back("code-signin-77c1");
    // Creation is off, so this sign-in works only if the link made above is found.
    Json google_in = Client()
                         .Call("POST", Api::Routes::AuthGoogle,
                               {{"ServerAuthCode", "code-signin-77c1"}, {"TitleId", "korvane"}, {"CreateAccount", false}})
                         .body;
    secrets.push_back(google_in.value("SessionToken", "missing"));
    secrets.push_back("code-unknown-9d2e");
    // This code was not issued, so the exchange fails, and what is logged on the error path is
    // searched as well.
    Client().Call("POST", Api::Routes::AuthGoogle, {{"ServerAuthCode", "code-unknown-9d2e"}, {"TitleId", "korvane"}});
    Client().Call("GET", Api::Routes::Account, nullptr, token);
    Client().Call("GET", "/v1/stores/items_store", nullptr, token);
    Client().Call("POST", Api::Routes::Purchases, {{"ItemId", "item.k98"}, {"Price", 240}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}}, token);
    Client().Call("GET", "/v1/news?count=3", nullptr, token);
    // The rejected token contains a real one in full, so logging refused tokens for diagnosis
    // would be caught by the search too.
    Client().Call("GET", Api::Routes::Account, nullptr, token + "x");

    auto lines = log.Lines();
    // Without this check an empty log would pass, as the loops would have nothing to look at.
    ASSERT_GT(lines.size(), 8u);  // requests are logged…
    for (const auto& line : lines) {
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;  // …secrets are not
    }
}

TEST_P(BackendService, SignInsAreRateLimitedPerAddress) {
    ServerConfig c = Config();
    c.SignInBurst = 3;
    // One sign-in comes back every 10 s, measured by the test clock.
    c.SignInPerSecond = 0.1;
    Start(c);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(DeviceSignIn("burst-" + std::to_string(i)).contains("SessionToken"));
    // The fourth sign-in finds the burst of 3 used up, since now has not moved. The refusal has
    // both the status 429 and the code 1004 in its body.
    Reply limited = Client().Call("POST", Api::Routes::AuthDevice, {{"DeviceId", "burst-x"}, {"CreateAccount", true}});
    ExpectError(limited, 1004, "fourth sign-in");
    EXPECT_EQ(limited.status, 429);
    // 10 s × 0.1 = 1, which gives back exactly the one sign-in needed below.
    now += 10;
    // The device refused before can sign in now, so the refusal left no lasting mark on it.
    EXPECT_TRUE(DeviceSignIn("burst-x").contains("SessionToken"));
}

TEST_P(BackendService, OversizedBodiesAreRefused) {
    ServerConfig c = Config();
    c.MaxBodyBytes = 4096;
    Start(c);
    std::string token = SignIn("big");
    // About 8 KB of valid JSON, nearly twice the limit of 4096, so it is refused for its size and
    // not its form.
    std::string huge = "{\"Data\":{\"AvatarID\":\"" + std::string(8000, '1') + "\"}}";
    Reply r = Client().Raw("PATCH", Api::Routes::UserData, huge, "application/json", token);
    EXPECT_EQ(r.status, 413);
    // The refusal has the same JSON form as the others, even though it concerns the size of the
    // request and not its content.
    ExpectError(r, 1003);
    // The second sign-in shows that no part of the refused body was stored.
    EXPECT_TRUE(DeviceSignIn("big")["InfoResultPayload"]["UserData"].empty());
}

}  // namespace
}  // namespace Korvane::Backend::Testing
