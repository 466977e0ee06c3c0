/*
 * Runs real game processes, a host and its clients on loopback where networking is tested, and
 * judges them from outside by exit code, captured output and JSON report. A networked test picks a
 * free port, starts the host, pauses so it can be listening, then starts the others; reports and
 * logs are read after Wait has collected their writer. The --seconds values decide who ends first
 * and so which exit code is due: 0 for a finished run, 1 for missing assets, 2 for bad options, 3
 * when refused, 4 when the host is gone or drops the client.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "tests/e2e/Processes.h"

namespace {

using namespace Korvane::E2E;

// A host and two clients over ENet on loopback. The first client leaves before the host stops; the
// second stays, is sent back to the menu when the host goes, and ends its run saying it lost the host.
TEST_F(NetworkProcesses, HostAndTwoClientsPlayTheTestMap) {
    std::string port = std::to_string(FreeUdpPort());
    // The lengths fix the order of ending: the host runs from 0 to 4.5 s, the early client from
    // about 0.5 to 3.5 s, and the staying one would last until about 6.5 s, so it sees the host
    // go.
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
    EXPECT_EQ(Wait(stays), 4) << Read(stays.err);  // lost the host, and says so
    EXPECT_NE(Read(stays.err).find("korvane: lost the host"), std::string::npos);

    auto early_ = ReadReport(folder / "early.json");
    // A missing report reads as null and a broken one as a discarded value; neither is an object,
    // so the test stops here with the client's log instead of indexing fields that aren't there.
    ASSERT_TRUE(early_.is_object()) << Read(early.err);
    EXPECT_EQ(early_["mode"], "client");
    EXPECT_EQ(early_["scene"], "TestMap");
    EXPECT_EQ(early_["connections"], 1);
    // The host's own player, this client and the one that stays: the report describes the session
    // as this client leaves it, with its connection still counted.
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

// A full room: a host and 15 clients, every player walking, for a minute of game time (on the virtual
// clock at four times real time). Each client's report gives what it received a second.
TEST_F(NetworkProcesses, AHostAndFifteenWalkingClientsPlayForAMinute) {
    const int clients = 15;
    std::string port = std::to_string(FreeUdpPort());
    const std::vector<std::string> paced = {"--headless", "--fast", "--speed", "4", "--walk"};
    auto args = [&](std::vector<std::string> own) {
        own.insert(own.begin(), paced.begin(), paced.end());
        return own;
    };
    // At speed 4 the half second of real time before the first client starts is about 2 s on the
    // host's clock, so clients run from roughly 2 to 62 and the host's 80 leaves room for all
    // fifteen to start and finish.
    auto host = Start(args({"--host", "--port", port, "--seconds", "80", "--report", (folder / "host.json").string()}),
                      folder, "host");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<Process> joined;
    for (int i = 0; i < clients; ++i) {
        std::string name = "client" + std::to_string(i);
        joined.push_back(Start(args({"--join", "127.0.0.1:" + port, "--seconds", "60", "--report",
                                     (folder / (name + ".json")).string()}),
                               folder, name));
    }
    for (int i = 0; i < clients; ++i) EXPECT_EQ(Wait(joined[static_cast<size_t>(i)]), 0) << Read(joined[static_cast<size_t>(i)].err);
    EXPECT_EQ(Wait(host), 0) << Read(host.err);

    for (int i = 0; i < clients; ++i) {
        std::string name = "client" + std::to_string(i);
        auto report = ReadReport(folder / (name + ".json"));
        ASSERT_TRUE(report.is_object()) << Read(joined[static_cast<size_t>(i)].err);
        EXPECT_EQ(report["mode"], "client") << name;
        EXPECT_EQ(report["scene"], "TestMap") << name;
        // The peak count is used, because the clients stop at slightly different moments and a
        // late one may already have seen others leave.
        EXPECT_EQ(report["mostPlayers"], clients + 1) << name << " saw everyone";
        EXPECT_EQ(report["errors"], 0) << Read(joined[static_cast<size_t>(i)].err);
        EXPECT_NEAR(report["net"]["seconds"].get<double>(), 60, 0.1) << name;
        double received = report["net"]["bytesReceivedPerSecond"].get<double>();
        EXPECT_GT(received, 0) << name;
        std::printf("%s received %.0f bytes/s\n", name.c_str(), received);
    }
    auto host_ = ReadReport(folder / "host.json");
    ASSERT_TRUE(host_.is_object()) << Read(host.err);
    // By now the clients have left, so the host's final player list would be short; the peak still
    // has to reach 16.
    EXPECT_EQ(host_["mostPlayers"], clients + 1);
    EXPECT_EQ(host_["errors"], 0) << Read(host.err);
}

// The client announces a version code that the host doesn't accept. It has to end with code 3
// rather than 0 and without disturbing the host, which runs to its own end.
TEST_F(NetworkProcesses, ClientOfAnotherVersionIsRefused) {
    std::string port = std::to_string(FreeUdpPort());
    auto host = Start({"--headless", "--host", "--port", port, "--seconds", "3", "--report",
                       (folder / "host.json").string()},
                      folder, "host");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto other = Start({"--headless", "--join", "127.0.0.1:" + port, "--version-code", "1.8f4", "--seconds", "2",
                        "--report", (folder / "other.json").string()},
                       folder, "other");
    EXPECT_EQ(Wait(other), 3) << "refused: exits at once with the reason";
    EXPECT_EQ(Wait(host), 0);
    EXPECT_NE(Read(other.err).find("korvane: refused by the host: Wrong Version"), std::string::npos) << Read(other.err);
    auto report = ReadReport(folder / "other.json");
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["connections"], 0);
    EXPECT_EQ(report["scene"], "Menu");
    EXPECT_EQ(report["errors"], 1);  // "Authentication Response: Wrong Version"
    EXPECT_NE(Read(other.err).find("Authentication Response: Wrong Version"), std::string::npos);
    EXPECT_EQ(ReadReport(folder / "host.json")["connections"], 1);
}

// Both processes get the same free discovery port and the loopback broadcast address, so the
// search stays on this machine and doesn't pick up rooms advertised on another port. The finder
// runs from about 0.5 to 2 s, inside the host's 3 s.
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
    // The finder prints one JSON value a line. A line that doesn't parse becomes a discarded value
    // and is still added, so stray text on standard output fails the count of one.
    std::istringstream lines(Read(finder.out));
    std::string line;
    std::vector<nlohmann::json> rooms;
    while (std::getline(lines, line)) rooms.push_back(nlohmann::json::parse(line, nullptr, false));
    ASSERT_EQ(rooms.size(), 1u) << Read(finder.out);
    EXPECT_EQ(rooms[0]["room"], "Loopback Room");
    EXPECT_EQ(rooms[0]["uri"], "enet://127.0.0.1:" + port);
}

// Sixteen clients join within one second: every one is admitted, the host keeps its frame rate and no
// honest move is put back.
TEST_F(NetworkProcesses, SixteenClientsJoiningTogetherAreAllAdmitted) {
    std::string port = std::to_string(FreeUdpPort());
    // The last client starts at about 0.7 + 15 x 0.05 = 1.45 s and each may run for 9 s, so all
    // sixteen are still connected when the host reports at 7 s.
    auto host = Start({"--headless", "--host", "--port", port, "--seconds", "7", "--report", (folder / "host.json").string()},
                      folder, "host");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::vector<Process> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(Start({"--headless", "--join", "127.0.0.1:" + port, "--seconds", "9"}, folder,
                                "client" + std::to_string(i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Wait(host), 0) << Read(host.err);
    for (auto& c : clients) EXPECT_EQ(Wait(c), 4) << Read(c.err);  // they outlive the host
    auto report = ReadReport(folder / "host.json");
    ASSERT_TRUE(report.is_object()) << Read(host.err);
    const double fps = report["frames"]["perSecond"].get<double>();
    const double worst = report["frames"]["worstSeconds"].get<double>();
    std::printf("host with 16 clients joining within a second: %.1f frames/s, worst frame %.1f ms\n", fps, worst * 1000);
    RecordProperty("hostFramesPerSecond", std::to_string(fps));
    EXPECT_GT(fps, 30);
    EXPECT_EQ(report["connections"], 17) << "the host's own and every client";
    EXPECT_EQ(report["players"].size(), 17u);
    EXPECT_EQ(report["refused"]["refusedMoves"], 0) << report["players"].dump();
    EXPECT_EQ(report["errors"], 0) << Read(host.err);
}

// How far across the test map its outer walls' inner faces stand (tests run in the source folder).
double TestMapWallsAcross() {
    auto map = nlohmann::json::parse(Read("assets/maps/TestMap.json"), nullptr, false);
    // A collider more than 2 high counts as a wall. Its inner face lies at the distance of its
    // centre from x = 0 less half its width: one centred on -20 and 1 wide gives 20 - 0.5 = 19.5.
    // The largest wins, and the result is measured from the middle, so it is half the room's
    // width. With no tall collider it stays 0.
    double across = 0;
    for (auto& c : map["colliders"])
        if (c["size"][1].get<double>() > 2)
            across = std::max(across, std::abs(c["center"][0].get<double>()) - c["size"][0].get<double>() / 2);
    return across;
}

// One kind of lie. The text is passed on with --lie, names the test instance and selects the extra
// checks that apply to that lie.
struct LieCase {
    const char* lie;
    int liarExit;  // 4: the host dropped it, or went away while it was still lying
};

class LyingProcess : public NetworkProcesses, public ::testing::WithParamInterface<LieCase> {};

// A host, two honest clients and a modified client that lies all the time, as separate processes over
// ENet on loopback. The host ends first, so its report still holds everyone who stayed.
TEST_P(LyingProcess, IsRefusedOrBoundedAndTheHonestPlayersPlayOn) {
    const LieCase& c = GetParam();
    std::string port = std::to_string(FreeUdpPort());
    auto host = Start({"--headless", "--host", "--port", port, "--seconds", "6", "--report", (folder / "host.json").string()},
                      folder, "host");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<Process> honest;
    for (int i = 0; i < 2; ++i)
        honest.push_back(Start({"--headless", "--join", "127.0.0.1:" + port, "--seconds", "9", "--report",
                                (folder / ("honest" + std::to_string(i) + ".json")).string()},
                               folder, "honest" + std::to_string(i)));
    auto liar = Start({"--join", "127.0.0.1:" + port, "--lie", c.lie, "--seconds", "9", "--report",
                       (folder / "liar.json").string()},
                      folder, "liar", "tests/e2e/korvane_lying_client");
    EXPECT_EQ(Wait(host), 0) << Read(host.err);
    // A dropped client and one that lost the host both exit with 4, so the code alone doesn't tell
    // which happened; the checks further down read the logs and the host's counters for that.
    EXPECT_EQ(Wait(liar), c.liarExit) << Read(liar.err);
    for (auto& p : honest) {
        EXPECT_EQ(Wait(p), 4) << Read(p.err);
        EXPECT_NE(Read(p.err).find("korvane: lost the host"), std::string::npos) << "only the host's end stopped it";
    }

    auto report = ReadReport(folder / "host.json");
    ASSERT_TRUE(report.is_object()) << Read(host.err);
    const double fps = report["frames"]["perSecond"].get<double>();
    const double worst = report["frames"]["worstSeconds"].get<double>();
    std::printf("host with a '%s' liar: %.1f frames/s, worst frame %.1f ms\n", c.lie, fps, worst * 1000);
    RecordProperty("hostFramesPerSecond", std::to_string(fps));
    EXPECT_GT(fps, 30);
    EXPECT_EQ(report["errors"], 0) << Read(host.err);
    // The liar prints its net id at the very start of its output. sscanf returns 1 when the number
    // was read, and that id separates the liar from the honest players in the host's report.
    unsigned liarId = 0;
    ASSERT_EQ(std::sscanf(Read(liar.out).c_str(), "lying as net id %u", &liarId), 1) << Read(liar.out);
    size_t honestPlayers = 0;
    // A dropped liar needn't appear here. One that does is measured by its own lie and then left
    // out of the honest count.
    for (auto& player : report["players"]) {
        if (player["netId"] == liarId) {
            if (std::string(c.lie) == "speed") {
                // The host answers speeding by refusing moves: more than 100 must have been
                // refused, and the liar's x must still lie between the side walls.
                EXPECT_GT(player["refusedMoves"].get<int>(), 100) << player.dump();
                EXPECT_LT(std::abs(player["position"][0].get<double>()), TestMapWallsAcross()) << "still inside the walls";
            }
            if (std::string(c.lie) == "loadout") {
                EXPECT_GT(player["refusedEquipment"].get<int>(), 200) << player.dump();
            }
            continue;
        }
        ++honestPlayers;
        // Nobody starts inside anybody, and the liar's body running into an honest one shoves it nowhere.
        EXPECT_EQ(player["refusedMoves"].get<int>(), 0) << player.dump();
    }
    EXPECT_EQ(honestPlayers, 3u) << "the host's own and the two honest clients: " << report.dump();
    for (int i = 0; i < 2; ++i) {
        auto mine = ReadReport(folder / ("honest" + std::to_string(i) + ".json"));
        ASSERT_TRUE(mine.is_object());
        EXPECT_EQ(mine["errors"], 0) << Read(honest[static_cast<size_t>(i)].err);
    }
    if (std::string(c.lie) == "names") {
        EXPECT_NE(Read(host.err).find("inbound flood"), std::string::npos);
        EXPECT_NE(Read(liar.err).find("korvane: dropped by the host: inbound flood"), std::string::npos) << Read(liar.err);
        EXPECT_LT(report["net"]["bytesSentPerSecond"].get<double>(), 100e3) << "nothing of the flood went out again";
    }
}

// The last argument names each instance after its lie, giving a suffix such as /speed. GoogleTest
// wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lies, LyingProcess,
                         ::testing::Values(LieCase{"speed", 4}, LieCase{"loadout", 4}, LieCase{"names", 4}),
                         [](const auto& p) { return std::string(p.param.lie); });

TEST_F(NetworkProcesses, MalformedNetworkOptionsPrintUsageAndExit2) {
    // The rows cover options that exclude each other (host with join), values that don't parse or
    // are out of range (port 0, -1 bots), unknown names, and options given without what they
    // belong to, such as --report-at without --report. Each has to be turned down on its own.
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--host", "--join", "127.0.0.1"},
        {"--headless", "--join", "127.0.0.1:notaport"},
        {"--headless", "--join", ""},
        {"--headless", "--host", "--port", "0"},
        {"--headless", "--host", "--map", "NoSuchMap", "--seconds", "1"},
        {"--headless", "--join", "127.0.0.1", "--lan"},
        {"--headless", "--find-rooms", "--bogus"},
        {"--headless", "--host", "--bots", "3"},
        {"--headless", "--host", "--mode", "deathmatch", "--bot-difficulty", "Godlike"},
        {"--headless", "--host", "--mode", "deathmatch", "--bots", "-1"},
        {"--headless", "--host", "--mode", "deathmatch", "--match-minutes", "0"},
        {"--headless", "--host", "--mode", "zombies", "--difficulty", "Nightmare"},
        {"--headless", "--host", "--difficulty", "Hard"},
        {"--headless", "--host", "--mode", "zombies", "--map", "TestMap"},
        {"--headless", "--host", "--mode", "survival"},
        {"--headless", "--host", "--mode", "deathmatch", "--map", "ShootingRange"},
        {"--headless", "--join", "127.0.0.1", "--mode", "deathmatch"},
        {"--headless", "--host", "--report-at", "3"},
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
    // The child gets its own copy of the environment when it is spawned, so the variable is set
    // just before Start and can be removed straight after without the game noticing.
    setenv("KORVANE_ASSETS", empty.c_str(), 1);
    auto game = Start({"--headless", "--frames", "2"}, folder, "game");
    unsetenv("KORVANE_ASSETS");
    EXPECT_EQ(Wait(game), 1);
    const std::string said = Read(game.err);
    EXPECT_NE(said.find("missing"), std::string::npos) << said;
    // One map, one model and one sound, which shows that the message covers different kinds of
    // file and doesn't stop at the first one missing.
    for (const char* file : {"maps/TestMap.glb", "models/character.glb", "sounds/gun_rifle_shot.wav"})
        EXPECT_NE(said.find(file), std::string::npos) << file << " is not named in: " << said;
}

}  // namespace
