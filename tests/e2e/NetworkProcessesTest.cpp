#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "netcode/DiscoverySocket.h"
#include "tests/support/BuildFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A free UDP port on this machine (bound once and released).
uint16_t FreeUdpPort() {
    Korvane::Netcode::DiscoverySocket probe({});
    std::string error;
    probe.OpenForClient(error);
    return probe.LocalPort();
}

struct Process {
    pid_t pid = -1;
    fs::path out, err;
};

Process Start(const std::vector<std::string>& args, const fs::path& folder, const std::string& name) {
    Process p;
    p.out = folder / (name + ".out");
    p.err = folder / (name + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string program = (Korvane::TestSupport::BuildFolder() / "apps/korvane/korvane").string();
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&p.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

int Wait(const Process& p) {
    int status = 0;
    if (p.pid <= 0 || waitpid(p.pid, &status, 0) != p.pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

nlohmann::json ReadReport(const fs::path& path) {
    auto text = Read(path);
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}

class NetworkProcesses : public ::testing::Test {
protected:
    fs::path folder;
    void SetUp() override {
        folder = fs::temp_directory_path() / ("korvane-e2e-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        setenv("KORVANE_DATA_DIR", folder.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(folder); }
};

// A host and two clients over ENet on loopback. The first client leaves before the host stops; the
// second stays and is sent back to the menu when the host goes.
TEST_F(NetworkProcesses, HostAndTwoClientsPlayTheTestMap) {
    std::string port = std::to_string(FreeUdpPort());
    auto host = Start({"--headless", "--host", "--port", port, "--room", "E2E", "--seconds", "4.5", "--report",
                       (folder / "host.json").string()},
                      folder, "host");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto early = Start({"--headless", "--join", "127.0.0.1:" + port, "--seconds", "3", "--report",
                        (folder / "early.json").string()},
                       folder, "early");
    auto stays = Start({"--headless", "--join", "127.0.0.1:" + port, "--seconds", "6", "--report",
                        (folder / "stays.json").string()},
                       folder, "stays");
    EXPECT_EQ(Wait(early), 0) << Read(early.err);
    EXPECT_EQ(Wait(host), 0) << Read(host.err);
    EXPECT_EQ(Wait(stays), 0) << Read(stays.err);

    auto early_ = ReadReport(folder / "early.json");
    ASSERT_TRUE(early_.is_object()) << Read(early.err);
    EXPECT_EQ(early_["mode"], "client");
    EXPECT_EQ(early_["scene"], "TestMap");
    EXPECT_EQ(early_["connections"], 1);
    ASSERT_EQ(early_["players"].size(), 3u) << early_.dump();
    EXPECT_EQ(early_["errors"], 0) << Read(early.err);
    EXPECT_GT(early_["net"]["bytesReceivedPerSecond"].get<double>(), 0);

    auto host_ = ReadReport(folder / "host.json");
    ASSERT_TRUE(host_.is_object()) << Read(host.err);
    EXPECT_EQ(host_["mode"], "host");
    EXPECT_EQ(host_["scene"], "TestMap");
    EXPECT_EQ(host_["connections"], 2);  // its own and the client that stayed
    EXPECT_EQ(host_["players"].size(), 2u) << host_.dump();
    EXPECT_EQ(host_["errors"], 0) << Read(host.err);
    EXPECT_GT(host_["net"]["bytesSentPerSecond"].get<double>(), 0);

    auto stays_ = ReadReport(folder / "stays.json");
    ASSERT_TRUE(stays_.is_object()) << Read(stays.err);
    EXPECT_EQ(stays_["scene"], "Menu");
    EXPECT_EQ(stays_["connections"], 0);
    EXPECT_EQ(stays_["errors"], 0) << Read(stays.err);
    auto log = Read(stays.err);
    EXPECT_NE(log.find("KeshNetworkmanager.OnStopClient()"), std::string::npos);
    EXPECT_NE(log.find("Loading Menu Scene"), std::string::npos);
}

TEST_F(NetworkProcesses, ClientOfAnotherVersionIsRefused) {
    std::string port = std::to_string(FreeUdpPort());
    auto host = Start({"--headless", "--host", "--port", port, "--seconds", "3", "--report",
                       (folder / "host.json").string()},
                      folder, "host");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto other = Start({"--headless", "--join", "127.0.0.1:" + port, "--version-code", "1.8f4", "--seconds", "2",
                        "--report", (folder / "other.json").string()},
                       folder, "other");
    EXPECT_EQ(Wait(other), 0);
    EXPECT_EQ(Wait(host), 0);
    auto report = ReadReport(folder / "other.json");
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["connections"], 0);
    EXPECT_EQ(report["scene"], "Menu");
    EXPECT_EQ(report["errors"], 1);  // "Authentication Response: Wrong Version"
    EXPECT_NE(Read(other.err).find("Authentication Response: Wrong Version"), std::string::npos);
    EXPECT_EQ(ReadReport(folder / "host.json")["connections"], 1);
}

TEST_F(NetworkProcesses, FindRoomsPrintsTheAdvertisedRoom) {
    std::string port = std::to_string(FreeUdpPort());
    std::string discovery = std::to_string(FreeUdpPort());
    auto host = Start({"--headless", "--host", "--port", port, "--room", "Loopback Room", "--lan", "--map", "Menu",
                       "--broadcast-address", "127.255.255.255", "--discovery-port", discovery, "--seconds", "3"},
                      folder, "host");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto finder = Start({"--headless", "--find-rooms", "--broadcast-address", "127.255.255.255", "--discovery-port",
                         discovery, "--seconds", "1.5"},
                        folder, "finder");
    EXPECT_EQ(Wait(finder), 0) << Read(finder.err);
    EXPECT_EQ(Wait(host), 0);
    std::istringstream lines(Read(finder.out));
    std::string line;
    std::vector<nlohmann::json> rooms;
    while (std::getline(lines, line)) rooms.push_back(nlohmann::json::parse(line, nullptr, false));
    ASSERT_EQ(rooms.size(), 1u) << Read(finder.out);
    EXPECT_EQ(rooms[0]["room"], "Loopback Room");
    EXPECT_EQ(rooms[0]["uri"], "enet://127.0.0.1:" + port);
}

TEST_F(NetworkProcesses, MalformedNetworkOptionsPrintUsageAndExit2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--host", "--join", "127.0.0.1"},
        {"--headless", "--join", "127.0.0.1:notaport"},
        {"--headless", "--join", ""},
        {"--headless", "--host", "--port", "0"},
        {"--headless", "--host", "--map", "NoSuchMap", "--seconds", "1"},
        {"--headless", "--join", "127.0.0.1", "--lan"},
        {"--headless", "--find-rooms", "--bogus"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto p = Start(cases[i], folder, "bad" + std::to_string(i));
        EXPECT_EQ(Wait(p), 2) << "case " << i << ": " << Read(p.err);
    }
}

}  // namespace

namespace {

// Without its models, maps and sounds the game says which files are missing and stops, before it opens
// anything.
TEST_F(NetworkProcesses, AMissingAssetStopsTheGameNamingIt) {
    const fs::path empty = folder / "no-assets";
    fs::create_directories(empty);
    setenv("KORVANE_ASSETS", empty.c_str(), 1);
    auto game = Start({"--headless", "--frames", "2"}, folder, "game");
    unsetenv("KORVANE_ASSETS");
    EXPECT_EQ(Wait(game), 1);
    const std::string said = Read(game.err);
    EXPECT_NE(said.find("missing"), std::string::npos) << said;
    for (const char* file : {"maps/TestMap.glb", "models/character.glb", "sounds/gun_rifle_shot.wav"})
        EXPECT_NE(said.find(file), std::string::npos) << file << " is not named in: " << said;
}

}  // namespace
