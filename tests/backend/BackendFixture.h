/*
 * Gives each test a fresh temporary database, a clock set by hand and helpers that speak to the
 * service as the game would. SetUp opens and seeds the storage but starts no service, so a test
 * can adjust the configuration first and then call Start, which fills in the port that the helpers
 * use. Test and service share the storage object and the clock, so a test can prepare data
 * directly or let hours pass by adding to now.
 */
#pragma once
// A seeded database of each kind and, on demand, the service running over it on loopback.
#include <gtest/gtest.h>

#include <atomic>

#include "TestBackend.h"
#include "backend/Seed.h"

namespace Korvane::Backend::Testing {

class BackendTest : public ::testing::TestWithParam<DatabaseKind> {
protected:
    static constexpr std::int64_t startTime = 1'800'000'000;

    void SetUp() override {
        if (GetParam() == DatabaseKind::Postgres) {
            std::string why;
            // Skipping returns from SetUp at once, so url and storage stay unset and no server
            // exists, a case TearDown checks for.
            if (!ThrowAwayPostgres::Shared(why)) GTEST_SKIP() << "PostgreSQL variant skipped: " << why;
        }
        url = NewDatabaseUrl(GetParam(), dir.Path());
        storage = OpenStorage(url);
        SeedFromAssets(*storage, "assets/backend", now);
    }

    void TearDown() override {
        if (server) server->Stop();
    }

    ServerConfig Config() {
        ServerConfig c;
        c.Rewards = AssetRewards();
        // The service reads now through this pointer from its own threads, so the fixture has to
        // outlive it.
        c.Clock = [this] { return now.load(); };
        c.Log = log.Sink();
        // Sign-ins go through with a burst of 0, so 0 lifts the limit; tests of the limits set
        // their own.
        c.SignInBurst = 0;
        c.LinkBurst = 0;
        c.Threads = 8;
        return c;
    }

    void Start(ServerConfig c) {
        // Kept for Restart, and for Client, which chooses TLS by whether a certificate is set.
        config = c;
        server = std::make_unique<BackendServer>(c, storage);
        port = server->Start();
    }
    void Start() { Start(Config()); }

    // Stops the service, drops every connection to the database and starts both again.
    void Restart() {
        // The server holds a share of the storage, so it must go before the reset below can drop
        // the last one and close the database.
        server->Stop();
        server.reset();
        storage.reset();
        storage = OpenStorage(url);
        Start(config);
    }

    TestClient Client() { return TestClient(port, !config.CertFile.empty()); }

    Api::Json DeviceSignIn(const std::string& deviceId, bool create = true) {
        Api::DeviceLoginRequest req;
        req.DeviceId = deviceId;
        req.DeviceModel = "Test Rig";
        req.OS = "Linux";
        req.CreateAccount = create;
        req.InfoRequestParameters = GameInfoParams();
        // Returns just the body, which on a refusal is the error object; callers look for
        // SessionToken.
        return Client().Call("POST", Api::Routes::AuthDevice, ToJson(req)).body;
    }

    // A signed-in account: its session token.
    std::string SignIn(const std::string& deviceId) {
        auto body = DeviceSignIn(deviceId);
        EXPECT_TRUE(body.contains("SessionToken")) << body.dump();
        return body.value("SessionToken", "");
    }

    std::string PlayerIdOf(const std::string& token) {
        return Client().Call("GET", Api::Routes::Account, nullptr, token).body["AccountInfo"]["PlayerId"];
    }

    std::int64_t Credits(const std::string& token) {
        auto reply = Client().Call("GET", Api::Routes::Inventory, nullptr, token);
        return reply.body["VirtualCurrency"].value("CD", 0);
    }

    // Opens the account's match ticket, as the game does when a match starts.
    void OpenMatch(const std::string& token) {
        auto reply = Client().Call("POST", Api::Routes::Matches, Api::Json::object(), token);
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
    }

    Reply Function(const std::string& token, const std::string& name, const Api::Json& argument) {
        Api::Json body = {{"FunctionParameter", argument}, {"GeneratePlayStreamEvent", false}};
        return Client().Call("POST", std::string(Api::Routes::Functions) + name, body, token);
    }

    // Members are destroyed from the last to the first: the server goes before the storage, log
    // and clock it uses, and the directory goes last.
    TempDir dir;
    std::string url;
    std::atomic<std::int64_t> now{startTime};
    LogCapture log;
    std::shared_ptr<Storage> storage;
    ServerConfig config;
    std::unique_ptr<BackendServer> server;
    int port = 0;
};

inline std::string KindName(const ::testing::TestParamInfo<DatabaseKind>& info) { return Name(info.param); }

// Names are fully qualified, so the macro expands correctly in other namespaces too.
#define KORVANE_ON_EVERY_DATABASE(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Databases, Suite,                                                               \
                             ::testing::Values(::Korvane::Backend::Testing::DatabaseKind::Sqlite,            \
                                               ::Korvane::Backend::Testing::DatabaseKind::Postgres),         \
                             ::Korvane::Backend::Testing::KindName)

}  // namespace Korvane::Backend::Testing
