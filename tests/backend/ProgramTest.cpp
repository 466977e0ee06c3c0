// The korvane-backend program itself: seed, serve, sign in, stop on SIGTERM, serve the same data again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestBackend.h"
#include "tests/support/BuildFolder.h"

namespace Korvane::Backend::Testing {
namespace {

class Program {
public:
    Program(std::vector<std::string> args, const std::string& logFile) {
        args.insert(args.begin(), (TestSupport::BuildFolder() / "apps/korvane-backend/korvane-backend").string());
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // Exit status, after SIGTERM when `stop`.
    int Wait(bool stop) {
        if (stop) kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Program() {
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

bool WaitHealthy(int port) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (TestClient(port).Call("GET", Api::Routes::Health).status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Program, SeedsServesAndStopsCleanly) {
    TempDir dir;
    std::string db = "sqlite:" + dir.Path() + "/service.db";
    std::string log = dir.Path() + "/service.log";
    EXPECT_EQ(Program({"admin", "seed", "--db", db, "--assets", "assets/backend"}, log).Wait(false), 0);
    EXPECT_NE(ReadAll(log).find("seeded 7 catalogue items"), std::string::npos) << ReadAll(log);

    // A port the kernel just handed out and released; the program binds it right after.
    int port = 0;
    {
        BackendServer probe(ServerConfig{}, OpenStorage("sqlite:" + dir.Path() + "/probe.db"));
        port = probe.Start();
    }
    std::string token, player;
    {
        Program serve({"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)}, log);
        ASSERT_TRUE(WaitHealthy(port)) << ReadAll(log);
        Reply signIn = TestClient(port).Call("POST", Api::Routes::AuthDevice,
                                             {{"DeviceId", "program-device"}, {"CreateAccount", true}});
        ASSERT_EQ(signIn.status, 200) << signIn.body.dump();
        token = signIn.body["SessionToken"];
        player = signIn.body["PlayerId"];
        EXPECT_EQ(serve.Wait(true), 0);
    }
    {
        Program serve({"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)}, log);
        ASSERT_TRUE(WaitHealthy(port)) << ReadAll(log);
        Reply account = TestClient(port).Call("GET", Api::Routes::Account, nullptr, token);
        EXPECT_EQ(account.body["AccountInfo"]["PlayerId"], player);
    }
    std::string output = ReadAll(log);
    EXPECT_NE(output.find("POST /v1/auth/device 200"), std::string::npos) << output;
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

    std::ofstream(dir.Path() + "/a-file") << "not a folder";
    EXPECT_EQ(Program({"admin", "seed", "--db", "sqlite:" + dir.Path() + "/a-file/backend.db"}, log).Wait(false), 1);
    EXPECT_NE(ReadAll(log).find("cannot create the database folder " + dir.Path() + "/a-file"), std::string::npos)
        << ReadAll(log);
}

TEST(Program, RefusesBadCommandLines) {
    TempDir dir;
    std::string log = dir.Path() + "/log";
    EXPECT_NE(Program({"serve", "--db", "sqlite:" + dir.Path() + "/x.db", "--listen", "nowhere"}, log).Wait(false), 0);
    EXPECT_NE(Program({"serve", "--db", "mysql://x", "--listen", "127.0.0.1:1"}, log).Wait(false), 0);
    EXPECT_NE(Program({"admin", "seed", "--db", "sqlite:" + dir.Path() + "/y.db", "--assets", dir.Path()}, log).Wait(false), 0);
    EXPECT_NE(Program({"frobnicate"}, log).Wait(false), 0);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
