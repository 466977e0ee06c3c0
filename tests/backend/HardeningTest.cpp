// Faults found by trying the service as a hostile or unlucky client would, each mended.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "BackendFixture.h"
#include "backend/api/Validation.h"

namespace Korvane::Backend::Testing {
namespace {

using Api::Json;

// Sends malformed, excessive or badly timed input to the service and checks that it is refused
// with a definite answer while ordinary callers are still served. Two plain tests call the
// validation helpers directly; the Hardening tests start servers themselves, after setting
// whatever limits the case needs, and drive them over HTTP. Two of them apply to one database kind
// and skip on the others. Where threads are used, they are joined before their combined results
// are read.
class Hardening : public BackendTest {};
KORVANE_ON_EVERY_DATABASE(Hardening);

TEST(DisplayNameRule, RefusesBlankLookingAndDirectionChangingNames) {
    struct Case {
        const char* what;
        std::string name;
        bool ok;
    };
    // The rows at 25 and 26 characters pin the length limit from both sides. The control
    // character's literal is split because \x07b would be read as one longer hex escape. In the
    // malformed row, \xc3 opens a two-byte sequence that \x28 can't continue.
    const Case cases[] = {
        {"plain", "Keeper", true},
        {"accented and CJK", "Zoë 守る", true},
        {"inner space", "Big Bob", true},
        {"25 characters", std::string(25, 'x'), true},
        {"26 characters", std::string(26, 'x'), false},
        {"empty", "", false},
        {"spaces", "   ", false},
        {"zero-width spaces", "\u200b\u200b\u200b", false},
        {"no-break spaces", "\u00a0\u00a0", false},
        {"ideographic space", "\u3000", false},
        {"Hangul filler", "\u3164", false},
        {"right-to-left override", "abc\u202edcba", false},
        {"isolate", "\u2066x\u2069", false},
        {"control character", "a\x07" "b", false},
        {"malformed UTF-8", "\xc3\x28", false},
    };
    // The helper's result converts to false when there is no problem, so the negation lines it up
    // with ok.
    for (const auto& c : cases) EXPECT_EQ(!Api::DisplayNameProblem(c.name), c.ok) << c.what;
}

TEST(Utf8Truncation, CutsOnACharacterBoundary) {
    // The letters fill bytes 1 to 319 and the two-byte character takes 320 and 321, so a plain cut
    // at 320 would keep half of it. The result must fall back to 319 bytes.
    std::string text = std::string(319, 'a') + "\xc3\xa9" + "tail";  // 'é' straddles byte 320
    std::string cut = Api::TruncateUtf8(text, 320);
    EXPECT_EQ(cut, std::string(319, 'a'));
    EXPECT_TRUE(Api::CountTextCharacters(cut));
    // One three-byte character under a limit of two: nothing whole fits, so the result is empty.
    EXPECT_EQ(Api::TruncateUtf8("\xe5\xae\x88", 2), "");
    EXPECT_EQ(Api::TruncateUtf8("short", 320), "short");
}

TEST_P(Hardening, BlankLookingNamesAreRefusedOverHttp) {
    Start();
    std::string token = SignIn("namer");
    for (const char* name : {"\u200b\u200b", "\u00a0", "\u3000\u3000", "Eve\u202elived"}) {
        auto r = Client().Call("PUT", Api::Routes::DisplayName, {{"DisplayName", name}}, token);
        EXPECT_EQ(r.status, 400) << r.body.dump();
    }
    // Still empty after four refusals, so none of the names was stored despite the error.
    EXPECT_EQ(Client().Call("GET", Api::Routes::Account, nullptr, token).body["AccountInfo"]["TitleInfo"]["DisplayName"], "");
}

TEST_P(Hardening, ALongGoogleEmailIsCutOnACharacterAndTheAccountStaysReadable) {
    FakeGoogle google;
    ServerConfig c = Config();
    c.Google = google.Config();
    Start(c);
    std::string token = SignIn("long-mail");
    FakeGoogle::Claims claims{.sub = "g-long"};
    // The same straddle as in the truncation test, now through linking: the limit of 320 bytes
    // falls inside the accented letter, so only the 319 letters before it remain.
    claims.email = std::string(319, 'm') + "\xc3\xa9@example.com";
    google.Issue("code-long", claims, now);
    ASSERT_EQ(Client().Call("POST", Api::Routes::LinkGoogle, {{"ServerAuthCode", "code-long"}}, token).status, 200);
    auto account = Client().Call("GET", Api::Routes::Account, nullptr, token);
    // JSON text has to be valid Unicode, so half a character in the stored email could spoil every
    // later read of the account, not just the link call.
    ASSERT_EQ(account.status, 200) << account.body.dump();
    EXPECT_EQ(account.body["AccountInfo"]["GoogleInfo"]["GoogleEmail"], std::string(319, 'm'));
}

TEST_P(Hardening, UnknownAndMalformedFunctionNamesAre404) {
    Start();
    std::string token = SignIn("caller");
    // Two names decode to bytes that are not valid UTF-8, one is well formed but unknown, and %zz
    // is not a valid percent escape. They must all look alike to the caller: 404 with code 1005.
    for (const char* name : {"%C3%28", "%FF%FE", "nothing", "%zz"}) {
        auto r = Client().Call("POST", std::string(Api::Routes::Functions) + name, Json::object(), token);
        EXPECT_EQ(r.status, 404) << name << " " << r.body.dump();
        EXPECT_EQ(r.body.value("code", 0), 1005) << name;
    }
}

TEST_P(Hardening, QueryNumbersAreParsedStrictly) {
    Start();
    std::string token = SignIn("reader");
    // Shows that the route works with a good value, so the refusals below come from the query
    // alone.
    EXPECT_EQ(Client().Call("GET", "/v1/news?count=1", nullptr, token).body["News"].size(), 1u);
    // Covers trailing text, a sign, a hex prefix, a repeated parameter, a broken escape, a number
    // that is too large and an empty value. A lenient parser that stops at the first non-digit
    // would accept several of these as 1 or 0.
    for (const char* query : {"count=1%20OR%201=1", "count=1+", "count=-1", "count=0x1", "count=1&count=2", "count=%",
                              "count=101", "count="}) {
        auto r = Client().Call("GET", std::string("/v1/news?") + query, nullptr, token);
        EXPECT_EQ(r.status, 400) << query << " " << r.body.dump();
    }
}

TEST_P(Hardening, SettingsOutOfRangeAreRefusedAtStart) {
    struct Case {
        const char* what;
        std::function<void(ServerConfig&)> set;
    };
    const Case cases[] = {
        {"negative session", [](ServerConfig& c) { c.SessionLifetimeSeconds = -5 * 3600; }},
        {"endless session", [](ServerConfig& c) { c.SessionLifetimeSeconds = std::numeric_limits<std::int64_t>::max(); }},
        {"NaN rate", [](ServerConfig& c) {
             c.SignInBurst = 5;
             // NaN compares false with every number, so a check that only rejects values below or
             // above a bound would let it through.
             c.SignInPerSecond = std::nan("");
         }},
        {"no threads", [](ServerConfig& c) { c.Threads = 0; }},
        {"tiny body limit", [](ServerConfig& c) { c.MaxBodyBytes = 10; }},
    };
    for (const auto& c : cases) {
        // A fresh config for each case keeps one bad setting from causing the next case's refusal.
        ServerConfig config = Config();
        c.set(config);
        // Construction stays outside EXPECT_THROW, so the refusal has to come from Start.
        BackendServer server(config, storage);
        EXPECT_THROW(server.Start(), std::runtime_error) << c.what;
    }
}

TEST_P(Hardening, GarbageSignInsDoNotLockOutTheAddressAndLimitsSayWhenToRetry) {
    ServerConfig c = Config();
    c.SignInBurst = 5;
    // The rates are tiny beside the bursts so that refill doesn't blur the counts: 0.1 per second
    // gives back one attempt in ten seconds, and the device rate of 0.01 one in a hundred.
    c.SignInPerSecond = 0.1;
    c.MalformedBurst = 3;
    c.MalformedPerSecond = 0.1;
    c.DeviceSignInBurst = 2;
    c.DeviceSignInPerSecond = 0.01;
    Start(c);
    Reply limited;
    // Twenty bodies overrun the malformed burst of 3, and only the last reply is kept. They would
    // also exhaust the sign-in burst of 5 if they counted there, and the real sign-in below would
    // then fail.
    for (int i = 0; i < 20; ++i) limited = Client().Raw("POST", Api::Routes::AuthDevice, "{garbage", "application/json");
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(DeviceSignIn("real-player").contains("SessionToken"));  // real sign-ins still pass

    EXPECT_TRUE(DeviceSignIn("one-device").contains("SessionToken"));
    EXPECT_TRUE(DeviceSignIn("one-device").contains("SessionToken"));
    auto third = DeviceSignIn("one-device");
    EXPECT_EQ(third.value("code", 0), 1004) << third.dump();  // per device
    // This is the fifth well-formed sign-in, counting the refused one, and the sign-in burst is 5.
    // Another sign-in added above could trip that limit instead of the device one.
    EXPECT_TRUE(DeviceSignIn("other-device").contains("SessionToken"));

    // Uses httplib directly because the check needs a response header as well as the status.
    httplib::Client raw("127.0.0.1", port);
    auto res = raw.Post(Api::Routes::AuthDevice, R"({"DeviceId":"one-device","CreateAccount":true})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 429);
    ASSERT_TRUE(res->has_header("Retry-After"));
    // The header must hold a number of seconds; stoi would throw on the date form that HTTP also
    // allows.
    EXPECT_GT(std::stoi(res->get_header_value("Retry-After")), 0);
}

TEST_P(Hardening, GoogleLinkCallsAreLimitedPerAccount) {
    FakeGoogle google;
    ServerConfig c = Config();
    c.Google = google.Config();
    c.LinkBurst = 3;
    // One call a minute, so a quick loop gains no refill: of 40 calls the burst admits 3 and 37
    // are refused. A run lasting over a minute would change that count.
    c.LinkPerSecond = 1.0 / 60;
    Start(c);
    std::string token = SignIn("linker");
    int limited = 0;
    for (int i = 0; i < 40; ++i) {
        auto r = Client().Call("POST", Api::Routes::LinkGoogle, {{"ServerAuthCode", "flood-" + std::to_string(i)}}, token);
        if (r.status == 429) ++limited;
    }
    EXPECT_EQ(limited, 37);
    EXPECT_LE(google.TokenRequests(), 3);  // the refused ones never reached the token endpoint
}

TEST_P(Hardening, ASlowGoogleHoldsOnlyAFewThreads) {
    FakeGoogle google;
    // Holds each answer for 800 ms, long enough for the later calls to arrive while the first ones
    // are still waiting.
    google.AnswerAfter(800);
    ServerConfig c = Config();
    c.Google = google.Config();
    c.MaxConcurrentGoogleCalls = 2;
    Start(c);
    std::vector<std::string> tokens;
    for (int i = 0; i < 8; ++i) tokens.push_back(SignIn("waiting-" + std::to_string(i)));
    std::atomic<int> busy{0};
    std::vector<std::thread> linking;
    for (const auto& t : tokens) {
        // Each thread copies its token, so it doesn't depend on the loop variable after the loop
        // moves on.
        linking.emplace_back([&, t] {
            auto r = Client().Call("POST", Api::Routes::LinkGoogle, {{"ServerAuthCode", "slow-code"}}, t);
            if (r.status == 503) ++busy;
        });
    }
    // Gives all eight calls time to arrive, yet ends well within the 800 ms delay, so the account
    // read below runs while Google calls are still pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Client().Call("GET", Api::Routes::Account, nullptr, tokens[0]).status, 200);  // others are still served
    for (auto& t : linking) t.join();
    // Eight calls against a cap of two: six are turned away with 503 at once instead of queueing,
    // and only two reach the token endpoint.
    EXPECT_EQ(busy, 6);
    EXPECT_EQ(google.TokenRequests(), 2);
}

TEST_P(Hardening, DeviceIdsAreStoredAsKeyedHashesAndOldDatabasesAreMigrated) {
    if (GetParam() != DatabaseKind::Sqlite) GTEST_SKIP() << "the file checks are SQLite's";
    std::string file = url.substr(7);
    // An account stored the old way: the device id in the clear.
    std::string old = storage->SignInDevice("legacy-device-42", true, now, {{"CD", 500}}).AccountId.value();
    Start();
    Json again = DeviceSignIn("legacy-device-42", false);
    // The same id shows that the old account is still found by its device id.
    EXPECT_EQ(again.value("PlayerId", ""), old) << again.dump();
    SignIn("new-device-7");
    // Both device ids used here contain the word "device", so finding it in a row would mean an id
    // is still stored in the clear.
    for (const auto& stored : SqliteColumn(file, "SELECT device_id FROM device_links")) {
        EXPECT_EQ(stored.find("device"), std::string::npos) << stored;
        EXPECT_EQ(stored.size(), 64u);
    }

    struct stat info{};
    // SQLite's write-ahead log and shared memory files sit beside the database, and the log can
    // hold the same data, so all three must be readable and writable by the owner only.
    for (std::string suffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(stat((file + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
}

TEST_P(Hardening, ServicesStartingTogetherShareOneDeviceKey) {
    // A database written before device ids were hashed, opened by two services at once.
    storage->SignInDevice("shared-legacy", true, now, {{"CD", 500}});
    std::vector<std::unique_ptr<BackendServer>> servers;
    std::vector<int> ports(2);
    // Each server opens its own storage on the same url, so the database is the only thing they
    // have in common.
    for (int i = 0; i < 2; ++i) servers.push_back(std::make_unique<BackendServer>(Config(), OpenStorage(url)));
    std::vector<std::thread> starting;
    // The index is copied because the loop changes it, and ports already has two elements, so each
    // thread writes its own slot.
    for (int i = 0; i < 2; ++i) starting.emplace_back([&, i] { ports[i] = servers[i]->Start(); });
    for (auto& t : starting) t.join();
    Api::DeviceLoginRequest req;
    req.DeviceId = "shared-legacy";
    req.CreateAccount = false;
    auto first = TestClient(ports[0]).Call("POST", Api::Routes::AuthDevice, ToJson(req));
    auto second = TestClient(ports[1]).Call("POST", Api::Routes::AuthDevice, ToJson(req));
    ASSERT_EQ(first.status, 200) << first.body.dump();
    // The ids match only if both servers turn the device id into the same stored value.
    EXPECT_EQ(second.body.value("PlayerId", ""), first.body["PlayerId"]);
    req.DeviceId = "shared-new";
    req.CreateAccount = true;
    auto created = TestClient(ports[0]).Call("POST", Api::Routes::AuthDevice, ToJson(req));
    req.CreateAccount = false;
    // The account was made through the first server, and this request may not create one, so the
    // second has to find it.
    EXPECT_EQ(TestClient(ports[1]).Call("POST", Api::Routes::AuthDevice, ToJson(req)).body.value("PlayerId", "-"),
              created.body["PlayerId"]);
}

TEST_P(Hardening, APostgresRestartFailsNoRequest) {
    if (GetParam() != DatabaseKind::Postgres) GTEST_SKIP() << "a PostgreSQL server restart";
    std::string why;
    ThrowAwayPostgres* pg = ThrowAwayPostgres::Shared(why);
    Start();
    std::vector<std::string> tokens;
    // Several requests at once fill the pool with connections.
    for (int i = 0; i < 6; ++i) tokens.push_back(SignIn("pooled-" + std::to_string(i)));
    std::vector<std::thread> threads;
    for (int round = 0; round < 2; ++round) {
        for (const auto& t : tokens) threads.emplace_back([&, t] { Credits(t); });
        for (auto& t : threads) t.join();
        // The joined threads must go before the next round, since joining one twice throws.
        threads.clear();
    }
    // Connections opened before the restart are dead after it, so the requests below may be handed
    // one and must still answer 200.
    ASSERT_TRUE(pg->Restart());
    std::atomic<int> failed{0};
    for (const auto& t : tokens) {
        threads.emplace_back([&, t] {
            if (Client().Call("GET", Api::Routes::Inventory, nullptr, t).status != 200) ++failed;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
