// Sign-ins and purchases per second through the service over loopback HTTP, with 1, 8 and 32
// concurrent clients, on SQLite and PostgreSQL; beside each, the raw database's rate for the same
// writes (a session row per sign-in; a balance update and an inventory row per purchase) at the
// same concurrency, which is the limit the service can approach.
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "backend/Crypto.h"
#include "backend/Seed.h"
#include "backend/Server.h"
#include "backend/api/Api.h"
#include "backend/testing/ThrowAwayPostgres.h"
#include "bench/common/BenchReport.h"

using namespace Korvane;
using namespace Korvane::Backend;

namespace {

constexpr int operationsPerRun = 400;            // bounded loops…
constexpr std::chrono::seconds timeLimit{3};     // …and bounded time per figure
constexpr int concurrency[] = {1, 8, 32};

// Runs `clients` threads, each calling op(client, i) until operationsPerRun are done in total or
// the time is up; returns operations per second.
template <class Op>
double Rate(int clients, Op op) {
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                int i = next++;
                if (i >= operationsPerRun || std::chrono::steady_clock::now() - start > timeLimit) break;
                if (op(c, i)) ++done;
            }
        });
    }
    for (auto& t : threads) t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return done / seconds;
}

// The raw writes, one connection a client.
class RawDatabase {
public:
    virtual ~RawDatabase() = default;
    virtual void InsertSession(int client, const std::string& hash, const std::string& account) = 0;
    virtual void Purchase(int client, const std::string& account, const std::string& instance) = 0;
};

class RawSqlite final : public RawDatabase {
public:
    RawSqlite(const std::string& path, int clients) {
        for (int i = 0; i < clients; ++i) {
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            sqlite3_busy_timeout(db, 10000);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
            dbs_.push_back(db);
        }
    }
    ~RawSqlite() override {
        for (auto* db : dbs_) sqlite3_close(db);
    }
    void InsertSession(int client, const std::string& hash, const std::string& account) override {
        Tx(client, "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES ('" + hash + "', '" + account +
                       "', 4000000000)");
    }
    void Purchase(int client, const std::string& account, const std::string& instance) override {
        Tx(client, "UPDATE balances SET amount = amount - 200 WHERE account_id = '" + account +
                       "' AND currency = 'CD' AND amount >= 200; INSERT INTO inventory VALUES ('" + instance + "', '" +
                       account + "', 'item.heg', 'HE Grenade', 'ThirdItem', 'main', 'CD', 200, 0)");
    }

private:
    void Tx(int client, const std::string& sql) {
        std::string all = "BEGIN IMMEDIATE; " + sql + "; COMMIT;";
        sqlite3_exec(dbs_[static_cast<std::size_t>(client)], all.c_str(), nullptr, nullptr, nullptr);
    }
    std::vector<sqlite3*> dbs_;
};

class RawPostgres final : public RawDatabase {
public:
    RawPostgres(const std::string& url, int clients) {
        for (int i = 0; i < clients; ++i) conns_.push_back(std::make_unique<pqxx::connection>(url));
    }
    void InsertSession(int client, const std::string& hash, const std::string& account) override {
        pqxx::work w(*conns_[static_cast<std::size_t>(client)]);
        w.exec_params("INSERT INTO sessions (token_hash, account_id, expires_at) VALUES ($1, $2, 4000000000)", hash, account);
        w.commit();
    }
    void Purchase(int client, const std::string& account, const std::string& instance) override {
        pqxx::work w(*conns_[static_cast<std::size_t>(client)]);
        w.exec_params("UPDATE balances SET amount = amount - 200 WHERE account_id = $1 AND currency = 'CD' AND amount >= 200",
                      account);
        w.exec_params("INSERT INTO inventory VALUES ($1, $2, 'item.heg', 'HE Grenade', 'ThirdItem', 'main', 'CD', 200, 0)",
                      instance, account);
        w.commit();
    }

private:
    std::vector<std::unique_ptr<pqxx::connection>> conns_;
};

void RunOn(const std::string& kind, const std::string& url, const std::string& sqlitePath) {
    std::shared_ptr<Storage> storage = OpenStorage(url);
    SeedFromAssets(*storage, "assets/backend", 1'800'000'000);
    ServerConfig config;
    config.Rewards = RewardRules::Load("assets/backend/rewards.json");
    config.SignInBurst = 0;
    config.Threads = 64;
    config.Log = nullptr;  // measure the service, not the console
    BackendServer server(config, storage);
    int port = server.Start();

    // One account a client, rich enough for every purchase.
    std::vector<std::string> devices, tokens, accounts;
    {
        httplib::Client client("127.0.0.1", port);
        for (int c = 0; c < 32; ++c) {
            devices.push_back("bench-device-" + std::to_string(c));
            Api::Json body = {{"DeviceId", devices.back()}, {"CreateAccount", true}};
            auto res = client.Post(Api::Routes::AuthDevice, body.dump(), "application/json");
            auto reply = Api::Json::parse(res->body);
            tokens.push_back(reply["SessionToken"]);
            accounts.push_back(reply["PlayerId"]);
            storage->GrantCurrency(accounts.back(), "CD", 1'000'000'000);
        }
    }
    Api::Json signInBody = {{"CreateAccount", false},
                            {"InfoRequestParameters", ToJson(Api::LoginInfoRequestParams{true, true, true, true, true, true})}};
    const std::string purchase =
        Api::Json{{"ItemId", "item.heg"}, {"Price", 200}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}}.dump();

    for (int clients : concurrency) {
        std::vector<std::unique_ptr<httplib::Client>> http;
        for (int c = 0; c < clients; ++c) {
            http.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
            http.back()->set_keep_alive(true);
            http.back()->set_tcp_nodelay(true);
        }
        std::unique_ptr<RawDatabase> raw;
        if (kind == "sqlite") {
            raw = std::make_unique<RawSqlite>(sqlitePath, clients);
        } else {
            raw = std::make_unique<RawPostgres>(url, clients);
        }
        const std::string suffix = "." + kind + ".clients" + std::to_string(clients);

        double signIns = Rate(clients, [&](int c, int) {
            Api::Json body = signInBody;
            body["DeviceId"] = devices[static_cast<std::size_t>(c)];
            auto res = http[static_cast<std::size_t>(c)]->Post(Api::Routes::AuthDevice, body.dump(), "application/json");
            return res && res->status == 200;
        });
        double rawSessions = Rate(clients, [&](int c, int) {
            raw->InsertSession(c, Crypto::RandomHex(32), accounts[static_cast<std::size_t>(c)]);
            return true;
        });
        Bench::Report("backend.sign_ins" + suffix, signIns, "per_second",
                      Bench::Comparison{"raw_session_inserts" + suffix, rawSessions});

        double purchases = Rate(clients, [&](int c, int) {
            httplib::Headers auth{{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(c)]}};
            auto res = http[static_cast<std::size_t>(c)]->Post(Api::Routes::Purchases, auth, purchase, "application/json");
            return res && res->status == 200;
        });
        double rawPurchases = Rate(clients, [&](int c, int) {
            raw->Purchase(c, accounts[static_cast<std::size_t>(c)], Crypto::RandomHex(8));
            return true;
        });
        Bench::Report("backend.purchases" + suffix, purchases, "per_second",
                      Bench::Comparison{"raw_purchase_transactions" + suffix, rawPurchases});
    }
    server.Stop();
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "korvane-backend-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    try {
        std::string sqlitePath = folder + "/bench.db";
        RunOn("sqlite", "sqlite:" + sqlitePath, sqlitePath);
        std::string why;
        if (auto* pg = Testing::ThrowAwayPostgres::Shared(why)) {
            RunOn("postgresql", pg->NewDatabaseUrl(), "");
        } else {
            std::cerr << "backend bench: PostgreSQL figures skipped: " << why << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "backend bench: " << e.what() << "\n";
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
