// Sign-ins and purchases per second through the running service over loopback HTTP with 1, 8, 32
// and 128 keep-alive clients, beside a raw single-writer loop that runs the same statements of the
// same transactions on one connection, prepared once: on SQLite with synchronous=NORMAL (WAL; not
// durable at a power cut) and with synchronous=FULL (every commit synced, what the service
// promises), measured in the same run. The ratios are service / raw. The service runs with its
// shipped settings except that the sign-in rate limits are off and the request log is dropped.
// PostgreSQL: two korvane-backend processes share one database, each client talking to one of them;
// the throw-away server runs with fsync off, so those figures say nothing about durability.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int operationsPerRun = 1500;         // bounded loops…
constexpr std::chrono::seconds timeLimit{3};   // …and bounded time per run
constexpr int runsPerFigure = 3;               // the figure is their median
constexpr int concurrency[] = {1, 8, 32, 128};
constexpr std::int64_t startTime = 1'800'000'000;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `clients` threads call op(client) until operationsPerRun are done in total or the time is up;
// operations per second, the median of runsPerFigure runs.
template <class Op>
double Rate(int clients, Op op) {
    std::vector<double> runs;
    for (int run = 0; run < runsPerFigure; ++run) {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                while (next++ < operationsPerRun && std::chrono::steady_clock::now() - start < timeLimit) {
                    if (op(c)) ++done;
                }
            });
        }
        for (auto& t : threads) t.join();
        runs.push_back(done / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(runs);
}

// The statements of the service's two transactions (see SqlStorage): a sign-in of a known device
// reads its link, writes a session and reads the account's snapshot; a purchase checks the session,
// reads the offer, takes the price and adds the item.
const char* const signInStatements[] = {
    "SELECT account_id FROM device_links WHERE device_id = ?1",
    "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)",
    "SELECT id, created_at, display_name, google_id, google_email, total_exp, last_settled_at FROM accounts WHERE id = ?1",
    "SELECT data_key, data_value, updated_at FROM user_data WHERE account_id = ?1",
    "SELECT currency, amount FROM balances WHERE account_id = ?1",
    "SELECT instance_id, item_id, display_name, item_class, catalog_version, unit_currency, unit_price, purchased_at"
    " FROM inventory WHERE account_id = ?1 ORDER BY purchased_at, instance_id",
};
const char* const purchaseStatements[] = {
    "SELECT account_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2",
    "SELECT s.currency, s.price, c.display_name, c.item_class, c.catalog_version FROM store_items s"
    " JOIN catalog_items c ON c.item_id = s.item_id WHERE s.store_id = ?1 AND s.item_id = ?2",
    "UPDATE balances SET amount = amount - ?3 WHERE account_id = ?1 AND currency = ?2 AND amount >= ?3",
    "INSERT INTO inventory (instance_id, account_id, item_id, display_name, item_class, catalog_version, unit_currency,"
    " unit_price, purchased_at) VALUES (?1, ?2, 'item.heg', 'HE Grenade', 'ThirdItem', 'main', 'CD', 200, ?3)",
    "SELECT amount FROM balances WHERE account_id = ?1 AND currency = ?2",
};

// One connection, one thread, statements prepared once.
class RawSqliteWriter {
public:
    RawSqliteWriter(const std::string& path, const char* synchronous) {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_busy_timeout(db_, 10000);
        Exec("PRAGMA journal_mode=WAL");
        Exec((std::string("PRAGMA synchronous=") + synchronous).c_str());
        Exec("PRAGMA foreign_keys=ON");
        for (const char* sql : signInStatements) signIn_.push_back(Prepare(sql));
        for (const char* sql : purchaseStatements) purchase_.push_back(Prepare(sql));
        begin_ = Prepare("BEGIN IMMEDIATE");
        commit_ = Prepare("COMMIT");
    }
    ~RawSqliteWriter() {
        for (auto* s : signIn_) sqlite3_finalize(s);
        for (auto* s : purchase_) sqlite3_finalize(s);
        sqlite3_finalize(begin_);
        sqlite3_finalize(commit_);
        sqlite3_close(db_);
    }

    void SignIn(const std::string& deviceKey, const std::string& account) {
        Step(begin_, {});
        Step(signIn_[0], {deviceKey});
        Step(signIn_[1], {Crypto::RandomHex(32), account, "4000000000"});
        for (std::size_t i = 2; i < signIn_.size(); ++i) Step(signIn_[i], {account});
        Step(commit_, {});
    }

    void Purchase(const std::string& sessionHash, const std::string& account) {
        Step(begin_, {});
        Step(purchase_[0], {sessionHash, std::to_string(startTime)});
        Step(purchase_[1], {"items_store", "item.heg"});
        Step(purchase_[2], {account, "CD", "200"});
        Step(purchase_[3], {Crypto::RandomHex(8), account, std::to_string(startTime)});
        Step(purchase_[4], {account, "CD"});
        Step(commit_, {});
    }

private:
    void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        return s;
    }
    static void Step(sqlite3_stmt* s, const std::vector<std::string>& params) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            sqlite3_bind_text(s, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                              SQLITE_TRANSIENT);
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        sqlite3_reset(s);
    }
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> signIn_, purchase_;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
};

// The same on PostgreSQL: one connection, prepared statements.
class RawPostgresWriter {
public:
    explicit RawPostgresWriter(const std::string& url) : conn_(url) {
        for (std::size_t i = 0; i < std::size(signInStatements); ++i) conn_.prepare("s" + std::to_string(i), Pg(signInStatements[i]));
        for (std::size_t i = 0; i < std::size(purchaseStatements); ++i) conn_.prepare("p" + std::to_string(i), Pg(purchaseStatements[i]));
    }
    void SignIn(const std::string& deviceKey, const std::string& account) {
        pqxx::work w(conn_);
        w.exec_prepared("s0", deviceKey);
        w.exec_prepared("s1", Crypto::RandomHex(32), account, "4000000000");
        for (int i = 2; i < 6; ++i) w.exec_prepared("s" + std::to_string(i), account);
        w.commit();
    }
    void Purchase(const std::string& sessionHash, const std::string& account) {
        pqxx::work w(conn_);
        w.exec_prepared("p0", sessionHash, std::to_string(startTime));
        w.exec_prepared("p1", "items_store", "item.heg");
        w.exec_prepared("p2", account, "CD", "200");
        w.exec_prepared("p3", Crypto::RandomHex(8), account, std::to_string(startTime));
        w.exec_prepared("p4", account, "CD");
        w.commit();
    }

private:
    static std::string Pg(std::string sql) {
        for (char& c : sql) {
            if (c == '?') c = '$';
        }
        return sql;
    }
    pqxx::connection conn_;
};

struct Accounts {
    std::vector<std::string> devices, tokens, ids;
};

// One account a client, rich enough for every purchase, made through the service.
Accounts MakeAccounts(int port, Storage& storage, int count) {
    Accounts a;
    httplib::Client client("127.0.0.1", port);
    for (int c = 0; c < count; ++c) {
        a.devices.push_back("bench-device-" + std::to_string(c));
        Api::Json body = {{"DeviceId", a.devices.back()}, {"CreateAccount", true}};
        auto res = client.Post(Api::Routes::AuthDevice, body.dump(), "application/json");
        if (!res || res->status != 200) throw std::runtime_error("bench: cannot create the accounts");
        auto reply = Api::Json::parse(res->body);
        a.tokens.push_back(reply["SessionToken"]);
        a.ids.push_back(reply["PlayerId"]);
        storage.GrantCurrency(a.ids.back(), "CD", 1'000'000'000);
    }
    return a;
}

ServerConfig ServiceConfig() {
    ServerConfig config;  // shipped defaults…
    config.Rewards = RewardRules::Load("assets/backend/rewards.json");
    config.Clock = [] { return startTime; };
    config.SignInBurst = 0;  // …but the bench signs in far faster than one address may
    config.Log = nullptr;    // measure the service, not the console
    return config;
}

enum class Measure { SignIns, Purchases };

// Sign-ins or purchases per second through the services on `ports`, clients spread over them.
double MeasureService(const std::vector<int>& ports, const Accounts& a, int clients, Measure what) {
    std::vector<std::unique_ptr<httplib::Client>> http;
    for (int c = 0; c < clients; ++c) {
        http.push_back(std::make_unique<httplib::Client>("127.0.0.1", ports[static_cast<std::size_t>(c) % ports.size()]));
        http.back()->set_keep_alive(true);
        http.back()->set_tcp_nodelay(true);
    }
    Api::Json signInBody = {{"CreateAccount", false},
                            {"InfoRequestParameters", ToJson(Api::LoginInfoRequestParams{true, true, true, true, true, true})}};
    const std::string purchase =
        Api::Json{{"ItemId", "item.heg"}, {"Price", 200}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}}.dump();
    if (what == Measure::SignIns) {
        return Rate(clients, [&](int c) {
            Api::Json body = signInBody;
            body["DeviceId"] = a.devices[static_cast<std::size_t>(c)];
            auto res = http[static_cast<std::size_t>(c)]->Post(Api::Routes::AuthDevice, body.dump(), "application/json");
            return res && res->status == 200;
        });
    }
    return Rate(clients, [&](int c) {
        httplib::Headers auth{{"Authorization", "Bearer " + a.tokens[static_cast<std::size_t>(c)]}};
        auto res = http[static_cast<std::size_t>(c)]->Post(Api::Routes::Purchases, auth, purchase, "application/json");
        return res && res->status == 200;
    });
}

void Report(const std::string& what, int clients, double service, const std::string& rawName, double raw) {
    Bench::Report("backend." + what + ".clients" + std::to_string(clients), service, "per_second",
                  Bench::Comparison{rawName, raw});
}

constexpr int accountCount = 128;

std::vector<std::string> SqliteKeys(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::vector<std::string> out;
    while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// The single writer's rate of `what` on `raw` (a RawSqliteWriter or RawPostgresWriter), each operation
// on the next device link or session; `next` carries on across calls, so each run starts where the last stopped.
template <class Writer>
double RawRate(Writer& raw, Measure what, const std::vector<std::string>& deviceKeys,
               const std::vector<std::string>& sessionHashes, const Accounts& accounts, std::size_t& next) {
    return Rate(1, [&](int) {
        std::size_t k = next++;
        if (what == Measure::SignIns) {
            raw.SignIn(deviceKeys[k % deviceKeys.size()], accounts.ids[k % accounts.ids.size()]);
        } else {
            raw.Purchase(sessionHashes[k % sessionHashes.size()], accounts.ids[k % accounts.ids.size()]);
        }
        return true;
    });
}

void RunSqlite(const std::string& folder) {
    std::string servicePath = folder + "/service.db";
    std::shared_ptr<Storage> storage = OpenStorage("sqlite:" + servicePath);
    SeedFromAssets(*storage, "assets/backend", startTime);
    BackendServer server(ServiceConfig(), storage);
    int port = server.Start();
    Accounts accounts = MakeAccounts(port, *storage, accountCount);

    // The raw loops work on a copy of the same data.
    std::string rawPath = folder + "/raw.db";
    server.Stop();
    storage.reset();
    std::filesystem::copy_file(servicePath, rawPath);
    storage = OpenStorage("sqlite:" + servicePath);
    BackendServer again(ServiceConfig(), storage);
    port = again.Start();

    std::vector<std::string> deviceKeys = SqliteKeys(rawPath, "SELECT device_id FROM device_links");
    std::vector<std::string> sessionHashes = SqliteKeys(rawPath, "SELECT token_hash FROM sessions");
    RawSqliteWriter normal(rawPath, "NORMAL");
    RawSqliteWriter full(rawPath, "FULL");
    std::size_t i = 0;
    auto rawRate = [&](RawSqliteWriter& raw, Measure what) {
        return RawRate(raw, what, deviceKeys, sessionHashes, accounts, i);
    };
    // The disk's sync time drifts while other work shares the machine, so each service figure is
    // measured right after the raw ones it is compared with. Every sign-in figure comes before any
    // purchase, so each sign-in reply carries the same (empty) inventory on both sides.
    for (Measure what : {Measure::SignIns, Measure::Purchases}) {
        const char* name = what == Measure::SignIns ? "sqlite.sign_ins" : "sqlite.purchases";
        for (int clients : concurrency) {
            double rawNormal = rawRate(normal, what);
            double rawFull = rawRate(full, what);
            double service = MeasureService({port}, accounts, clients, what);
            Report(name, clients, service, "raw_single_writer_normal", rawNormal);
            Report(name, clients, service, "raw_single_writer_full", rawFull);
        }
    }
}

// A korvane-backend program serving `url` with its shipped settings, the sign-in limits off and its
// request log (written as in production) dropped into /dev/null.
class ServiceProcess {
public:
    ServiceProcess(const std::string& url, const std::string& deviceKey) {
        port_ = FreeLoopbackPort();
        auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps" /
                       "korvane-backend" / "korvane-backend";
        std::vector<std::string> args = {program.string(), "serve", "--db", url, "--listen",
                                         "127.0.0.1:" + std::to_string(port_), "--signin-burst", "0"};
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("KORVANE_DEVICE_KEY", deviceKey.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        httplib::Client probe("127.0.0.1", port_);
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (auto res = probe.Get(Api::Routes::Health); res && res->status == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("bench: " + program.string() + " did not start");
    }
    ~ServiceProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    int Port() const { return port_; }

private:
    static int FreeLoopbackPort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        close(fd);
        return ntohs(addr.sin_port);
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

void RunPostgres(Testing::ThrowAwayPostgres& pg) {
    std::string url = pg.NewDatabaseUrl();
    std::shared_ptr<Storage> storage = OpenStorage(url);
    SeedFromAssets(*storage, "assets/backend", startTime);
    std::string deviceKey = Crypto::RandomHex(32);  // both processes hash device ids alike
    ServiceProcess a(url, deviceKey), b(url, deviceKey);
    std::vector<int> ports = {a.Port(), b.Port()};
    Accounts accounts = MakeAccounts(ports[0], *storage, accountCount);

    pqxx::connection read(url);
    std::vector<std::string> deviceKeys, sessionHashes;
    {
        pqxx::nontransaction w(read);
        for (const auto& row : w.exec("SELECT device_id FROM device_links")) deviceKeys.push_back(row[0].c_str());
        for (const auto& row : w.exec("SELECT token_hash FROM sessions")) sessionHashes.push_back(row[0].c_str());
    }
    RawPostgresWriter raw(url);
    std::size_t i = 0;
    for (Measure what : {Measure::SignIns, Measure::Purchases}) {
        const char* name = what == Measure::SignIns ? "postgresql_two_services.sign_ins" : "postgresql_two_services.purchases";
        for (int clients : concurrency) {
            double rawRate = RawRate(raw, what, deviceKeys, sessionHashes, accounts, i);
            Report(name, clients, MeasureService(ports, accounts, clients, what), "raw_single_writer", rawRate);
        }
    }
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "korvane-backend-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    try {
        RunSqlite(folder);
        std::string why;
        if (auto* pg = Testing::ThrowAwayPostgres::Shared(why)) {
            RunPostgres(*pg);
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
