// The korvane-backend program itself: seed, serve, sign in, stop on SIGTERM, serve the same data again;
// killed mid-burst, it keeps every write it acknowledged.
#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestBackend.h"
#include "backend/Crypto.h"
#include "backend/Seed.h"
#include "tests/support/BuildFolder.h"

namespace Korvane::Backend::Testing {
namespace {

// Owns one child process. pid_ stays positive from the fork until Wait or Kill has reaped the
// child, and the destructor stops one that is still running, so a failed ASSERT that leaves the
// test early leaves no server behind.
class Program {
public:
    Program(std::vector<std::string> args, const std::string& logFile) {
        // The path goes in front of the arguments because execv does not search PATH and the
        // program expects its own name as argv[0].
        args.insert(args.begin(), (TestSupport::BuildFolder() / "apps/korvane-backend/korvane-backend").string());
        pid_ = fork();
        if (pid_ == 0) {
            // Several runs in one test share a log, so it is opened for appending; truncating
            // would lose what earlier runs wrote.
            int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> argv;
            // The pointers lead into args, which the child has as its own copy after the fork and
            // which stays alive until execv replaces the process.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // inherited from the test process, which must run only in the parent.
            _exit(127);
        }
    }
    // Exit status, after SIGTERM when `stop`.
    int Wait(bool stop) {
        // Without `stop` this blocks until the program ends by itself, which suits the admin
        // commands and refused command lines but not a server.
        if (stop) kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Once reaped, the number may be given to another process, so it is forgotten and the
        // destructor will not signal it.
        pid_ = -1;
        // Death by a signal gives -1, so a server passes a comparison with 0 only if it handles
        // SIGTERM and exits normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends the program at once, as a crash or a power cut would.
    void Kill() {
        // SIGKILL cannot be caught, so no shutdown code runs. The waitpid after it makes sure the
        // process is gone before the test reopens its database or port.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~Program() {
        // The check matters beyond skipping a finished child: kill with -1 would signal every
        // process the user is allowed to signal.
        if (pid_ > 0) Wait(true);
    }

private:
    pid_t pid_ = -1;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The constructor returns right after the fork, before the server listens, so callers poll here
// first. The steady clock keeps the ten seconds independent of changes to the system time.
bool WaitHealthy(int port) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (TestClient(port).Call("GET", Api::Routes::Health).status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A port the kernel just handed out and released; the program binds it right after.
int FreePort(const TempDir& dir) {
    // The probe gets a database file of its own, so it never touches the one under test.
    BackendServer probe(ServerConfig{}, OpenStorage("sqlite:" + dir.Path() + "/probe.db"));
    return probe.Start();
}

// Each run is a new process, so only the database file carries the account, the session and the
// events from one run to the next.
TEST(Program, SeedsServesAndStopsCleanly) {
    TempDir dir;
    std::string db = "sqlite:" + dir.Path() + "/service.db";
    std::string log = dir.Path() + "/service.log";
    EXPECT_EQ(Program({"admin", "seed", "--db", db, "--assets", "assets/backend"}, log).Wait(false), 0);
    EXPECT_NE(ReadAll(log).find("seeded 12 catalogue items"), std::string::npos) << ReadAll(log);

    int port = FreePort(dir);
    std::string token, player;
    // Midnight UTC at the start of yesterday; the integer division drops the time of day. For
    // example 200000 / 86400 = 2, less 1 is 1, times 86400 is 86400.
    const std::int64_t yesterday = (static_cast<std::int64_t>(std::time(nullptr)) / 86400 - 1) * 86400;
    {
        Program serve({"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)}, log);
        ASSERT_TRUE(WaitHealthy(port)) << ReadAll(log);
        Reply signIn = TestClient(port).Call("POST", Api::Routes::AuthDevice,
                                             {{"DeviceId", "program-device"}, {"CreateAccount", true}});
        ASSERT_EQ(signIn.status, 200) << signIn.body.dump();
        token = signIn.body["SessionToken"];
        player = signIn.body["PlayerId"];
        // Waiting here rather than in the destructor lets the test check the exit status, and
        // frees the port for the next server.
        EXPECT_EQ(serve.Wait(true), 0);
    }
    {
        // Nothing waits for this server explicitly; its destructor stops it at the closing brace,
        // before the events are counted.
        Program serve({"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)}, log);
        ASSERT_TRUE(WaitHealthy(port)) << ReadAll(log);
        // The token was issued by the previous process, so it works only if sessions are stored
        // and not just held in memory.
        Reply account = TestClient(port).Call("GET", Api::Routes::Account, nullptr, token);
        EXPECT_EQ(account.body["AccountInfo"]["PlayerId"], player);
        // The times sit on a day boundary: 10:00:00 and 23:59:59 yesterday, then 00:00:00 today,
        // one second later.
        Api::Json events = {{"Events",
                             {{{"Name", "scene_loaded"}, {"Time", IsoTime(yesterday + 36000)}},
                              {{"Name", "scene_loaded"}, {"Time", IsoTime(yesterday + 86399)}},
                              {{"Name", "view_item_list"}, {"Time", IsoTime(yesterday + 86400)}}}}};
        EXPECT_EQ(TestClient(port).Call("POST", Api::Routes::Events, events, token).status, 200);
    }
    // A separate file keeps the server's request lines out of the text searched for counts.
    std::string eventsLog = dir.Path() + "/events.txt";
    EXPECT_EQ(Program({"admin", "events", "--db", db}, eventsLog).Wait(false), 0);
    std::string counts = ReadAll(eventsLog);
    // The first ten characters of the time are its date. A count of 2 shows that 23:59:59 still
    // belongs to yesterday.
    EXPECT_NE(counts.find(IsoTime(yesterday).substr(0, 10) + "  scene_loaded    2"), std::string::npos) << counts;
    EXPECT_NE(counts.find(IsoTime(yesterday + 86400).substr(0, 10) + "  view_item_list  1"), std::string::npos)
        << counts;
    std::string output = ReadAll(log);
    EXPECT_NE(output.find("POST /v1/auth/device 200"), std::string::npos) << output;
    // The seed run and both servers append to this log, so the check covers the sign-in that
    // issued the token and the requests that sent it.
    EXPECT_EQ(output.find(token), std::string::npos);
}

TEST(Program, SeedingCreatesTheDatabaseFolderOrSaysWhyItCannot) {
    TempDir dir;
    std::string log = dir.Path() + "/log";
    EXPECT_EQ(Program({"admin", "seed", "--db", "sqlite:" + dir.Path() + "/new/folder/backend.db", "--assets",
                       "assets/backend"},
                      log)
                  .Wait(false),
              0)
        << ReadAll(log);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/new/folder/backend.db"));

    // A plain file where a folder is needed makes creation fail even for root, which missing
    // permissions would not. The temporary stream closes at the end of the statement, before the
    // program starts.
    std::ofstream(dir.Path() + "/a-file") << "not a folder";
    EXPECT_EQ(Program({"admin", "seed", "--db", "sqlite:" + dir.Path() + "/a-file/backend.db"}, log).Wait(false), 1);
    EXPECT_NE(ReadAll(log).find("cannot create the database folder " + dir.Path() + "/a-file"), std::string::npos)
        << ReadAll(log);
}

// Each of these runs has to end by itself, because Wait(false) sends no signal.
TEST(Program, RefusesBadCommandLines) {
    TempDir dir;
    std::string log = dir.Path() + "/log";
    EXPECT_NE(Program({"serve", "--db", "sqlite:" + dir.Path() + "/x.db", "--listen", "nowhere"}, log).Wait(false), 0);
    EXPECT_NE(Program({"serve", "--db", "mysql://x", "--listen", "127.0.0.1:1"}, log).Wait(false), 0);
    EXPECT_NE(Program({"admin", "seed", "--db", "sqlite:" + dir.Path() + "/y.db", "--assets", dir.Path()}, log).Wait(false), 0);
    EXPECT_NE(Program({"frobnicate"}, log).Wait(false), 0);
    // NaN is listed because every ordered comparison with it is false, so a check that only
    // rejects values below or above a bound lets it through. Port 0 lets the kernel choose, so a
    // busy port cannot cause the exit.
    for (const char* hours : {"-5", "1e300", "nan", "0"}) {
        EXPECT_EQ(Program({"serve", "--db", "sqlite:" + dir.Path() + "/z.db", "--listen", "127.0.0.1:0", "--session-hours",
                           hours},
                          log)
                      .Wait(false),
                  2)
            << hours;
    }
    EXPECT_EQ(Program({"serve", "--db", "sqlite:" + dir.Path() + "/z.db", "--listen", "127.0.0.1:0", "--threads", "0"}, log)
                  .Wait(false),
              2);
    EXPECT_NE(ReadAll(log).find("--session-hours must be"), std::string::npos);
}

class Crash : public ::testing::TestWithParam<DatabaseKind> {};

INSTANTIATE_TEST_SUITE_P(Databases, Crash,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const ::testing::TestParamInfo<DatabaseKind>& kind) { return Name(kind.param); });

// Sixteen buyers send purchases while the server is killed; the stored inventories are then
// compared with the 200 answers the buyers counted. A purchase may be stored without its answer
// arriving, but never the other way round.
TEST_P(Crash, KillDuringAPurchaseBurstLosesNoAcknowledgedWrite) {
    if (GetParam() == DatabaseKind::Postgres) {
        std::string why;
        if (!ThrowAwayPostgres::Shared(why)) GTEST_SKIP() << "PostgreSQL variant skipped: " << why;
    }
    TempDir dir;
    std::string url = NewDatabaseUrl(GetParam(), dir.Path());
    std::string log = dir.Path() + "/service.log";
    const std::int64_t now = std::time(nullptr);
    constexpr int accounts = 16;
    // With the starting 500 this pays for 837 purchases at 120 per account, far above the 200 in
    // total that trigger the kill.
    constexpr std::int64_t granted = 100000;
    std::vector<std::string> ids, tokens;
    {
        auto storage = OpenStorage(url);
        SeedFromAssets(*storage, "assets/backend", now);
        auto refill = storage->GetCatalogItem("item.eagle");  // sold again and again, like a refill
        // Without the flag a second purchase is refused as already owned, and each account could
        // write only once.
        refill->Consumable = true;
        storage->UpsertCatalogItem(*refill);
        for (int i = 0; i < accounts; ++i) {
            // Account and ticket are dated back so that the 600 seconds claimed below fit into the
            // ticket's age of 3600.
            std::string id = storage->SignInDevice("crash-" + std::to_string(i), true, now - 7200, {{"CD", 500}}).AccountId.value();
            storage->GrantCurrency(id, "CD", granted);
            auto raw = Crypto::RandomBytes(32);
            std::string token = Crypto::Base64UrlEncode(raw.data(), raw.size());
            // The storage is given only the hash, while the buyers send the token itself.
            storage->CreateSession(Crypto::Sha256Hex(token), id, now + 24 * 3600);
            storage->OpenMatchTicket(id, {"crash-ticket", now - 3600});
            ids.push_back(id);
            tokens.push_back(token);
        }
    }
    int port = FreePort(dir);
    std::vector<std::string> args = {"serve", "--db", url, "--listen", "127.0.0.1:" + std::to_string(port)};
    std::vector<std::atomic<int>> acknowledged(accounts);
    {
        Program serve(args, log);
        ASSERT_TRUE(WaitHealthy(port)) << ReadAll(log);
        std::atomic<bool> stop{false};
        std::vector<std::thread> buyers;
        for (int i = 0; i < accounts; ++i) {
            // i is captured by value because the loop changes it while the threads run; the rest
            // is shared by reference and outlives them, as they are joined in this block.
            buyers.emplace_back([&, i] {
                Api::Json settle = {{"FunctionParameter",
                                     {{"matchTime", 600}, {"scores", 900}, {"isWatchedAds", false},
                                      {"rewardAdsToken", "crash-" + std::to_string(i)}, {"reawrdAdsProvider", 0}}}};
                // One settlement per account puts match credits into the crash as well. Its reply
                // is ignored, since the balance check below uses whatever earnings were stored.
                TestClient(port).Call("POST", std::string(Api::Routes::Functions) + "MatchReward_ZBSurvival", settle, tokens[i]);
                for (int n = 0; n < 2000 && !stop; ++n) {
                    auto r = TestClient(port).Call(
                        "POST", Api::Routes::Purchases,
                        {{"ItemId", "item.eagle"}, {"Price", 120}, {"VirtualCurrency", "CD"}, {"StoreId", "items_store"}},
                        tokens[i]);
                    // Counted only once the 200 has arrived, so a purchase cut off by the kill is
                    // not taken as acknowledged.
                    if (r.status == 200) ++acknowledged[i];
                }
            });
        }
        // A slow machine may reach the deadline with fewer than 200; the test then goes on, as
        // long as at least one was acknowledged.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto total = [&] {
            int sum = 0;
            for (auto& a : acknowledged) sum += a;
            return sum;
        };
        while (total() < 200 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The kill comes before `stop`, so that it strikes while buyers are still sending.
        serve.Kill();
        stop = true;
        for (auto& t : buyers) t.join();
        ASSERT_GT(total(), 0) << ReadAll(log);
    }

    if (GetParam() == DatabaseKind::Sqlite) {
        EXPECT_EQ(SqliteColumn(url.substr(7), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
    {
        auto storage = OpenStorage(url);
        for (int i = 0; i < accounts; ++i) {
            auto inventory = storage->GetInventory(ids[i]);
            std::int64_t spent = 0;
            for (const auto& item : inventory) spent += item.UnitPrice;
            auto earned = storage->Reading([&](StorageTx& tx) { return tx.EarnedSince(ids[i], 0); });
            // With 13 acknowledged, 14 stored items are fine and 12 are a loss.
            EXPECT_GE(static_cast<int>(inventory.size()), acknowledged[i].load()) << "an acknowledged purchase was lost";
            // Equality shows that item and payment were stored together: 14 items at 120 and no
            // earnings must leave 500 + 100000 - 1680 = 98820.
            EXPECT_EQ(storage->GetBalances(ids[i]).at("CD"), 500 + granted + earned.Credits - spent) << ids[i];
        }
    }
    // The same arguments start a server on the database the crash left behind, and the old session
    // token must still work.
    Program again(args, log);
    ASSERT_TRUE(WaitHealthy(port)) << ReadAll(log);
    EXPECT_EQ(TestClient(port).Call("GET", Api::Routes::Inventory, nullptr, tokens[0]).body["Inventory"].size(),
              OpenStorage(url)->GetInventory(ids[0]).size());
}

}  // namespace
}  // namespace Korvane::Backend::Testing
