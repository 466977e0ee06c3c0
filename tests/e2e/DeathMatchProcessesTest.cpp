// A one-minute deathmatch between real processes over ENet on loopback: a headless host with fifteen bots
// and two headless clients. Every process writes its report two seconds after the match has ended, while
// all are still connected, so every board is final.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "tests/e2e/Processes.h"

namespace {

using namespace Korvane::E2E;

// The defaulted comparison lets whole boards be compared with a single check.
struct Tally {
    int score, kills, deaths;
    bool operator==(const Tally&) const = default;
};

// Keyed by net id, which is the same in the three processes, so the order in which a report lists
// its players does not matter.
std::map<std::uint32_t, Tally> Board(const nlohmann::json& report) {
    std::map<std::uint32_t, Tally> board;
    for (const auto& p : report["players"])
        board[p["netId"].get<std::uint32_t>()] = {p["score"].get<int>(), p["kills"].get<int>(), p["deaths"].get<int>()};
    return board;
}

TEST_F(NetworkProcesses, HostWithFifteenBotsAndTwoClientsPlayAMinute) {
    const std::string port = std::to_string(FreeUdpPort());
    auto host = Start({"--headless", "--host", "--port", port, "--mode", "deathmatch", "--bots", "15", "--bot-difficulty",
                       "Normal", "--match-minutes", "1", "--seconds", "95", "--report", (folder / "host.json").string(),
                       "--report-at", "90"},
                      folder, "host");
    // Gives the host time to open its port before the clients try to join.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<Process> clients;
    for (const char* name : {"a", "b"})
        clients.push_back(Start({"--headless", "--join", "127.0.0.1:" + port, "--seconds", "93", "--report",
                                 (folder / (std::string(name) + ".json")).string(), "--report-at", "90"},
                                folder, name));
    // The clients run 93 seconds and the host 95, so the clients leave first and do not lose their
    // host before they have written their reports.
    for (auto& c : clients) EXPECT_EQ(Wait(c), 0) << Read(c.err);
    EXPECT_EQ(Wait(host), 0) << Read(host.err);

    const auto hostReport = ReadReport(folder / "host.json");
    ASSERT_TRUE(hostReport.is_object()) << Read(host.err);
    const auto hostBoard = Board(hostReport);
    int kills = 0, deaths = 0;
    for (auto& [id, t] : hostBoard) {
        kills += t.kills;
        deaths += t.deaths;
        // A kill is worth 100 points and nothing else scores: three kills make 300.
        EXPECT_EQ(t.score, 100 * t.kills) << id;
    }
    EXPECT_GT(kills, 0);
    // A kill by one player is a death of another, so the sums over the whole board must agree.
    EXPECT_EQ(kills, deaths);
    for (const char* name : {"host", "a", "b"}) {
        const auto report = ReadReport(folder / (std::string(name) + ".json"));
        ASSERT_TRUE(report.is_object()) << name;
        EXPECT_EQ(report["scene"], "TestMap") << name;
        // The host's own player, fifteen bots and two clients make 18.
        EXPECT_EQ(report["players"].size(), 18u) << name << ": " << report.dump();
        EXPECT_EQ(report["match"]["state"], "End") << name;
        EXPECT_EQ(report["match"]["timeLeft"], 0) << name;
        EXPECT_EQ(report["errors"], 0) << name;
        // The host's board is the reference. A client that missed an update would differ in at
        // least one tally.
        EXPECT_EQ(Board(report), hostBoard) << name;
    }
}

}  // namespace
