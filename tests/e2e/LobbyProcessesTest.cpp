// Two windowed game programs (drawn offscreen) driven through their menus by --script on this machine:
// a room made on one is found and joined on the other, both lobbies follow the host, the match starts
// and ends on both and everybody returns to the lobby; and joins that fail end in their pop-ups.
// KORVANE_E2E_SHOTS=FOLDER keeps the screenshots of each step there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "tests/e2e/Processes.h"

namespace Korvane::E2E {
namespace {

// Runs games as child processes that share one discovery port and one game port, so they can find
// each other while staying apart from other games on the machine. A test writes a script per game,
// waits for the games to exit and then checks the JSON files that the scripts dumped on the way.
class LobbyProcesses : public NetworkProcesses {
protected:
    void SetUp() override {
        NetworkProcesses::SetUp();
        // Child processes inherit this environment, so the games draw without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const char* keep = std::getenv("KORVANE_E2E_SHOTS");
        // An unset or empty variable falls back to the test's own folder.
        shots = keep && *keep ? fs::path(keep) : folder;
        fs::create_directories(shots);
        discoveryPort = std::to_string(FreeUdpPort());
        gamePort = std::to_string(FreeUdpPort());
    }

    // Writes `script` with {out} and {shots} filled in and starts a windowed game with its own data folder.
    Process Game(const std::string& name, std::string script, std::vector<std::string> extra = {}) {
        script = std::regex_replace(script, std::regex("\\{out\\}"), folder.string());
        script = std::regex_replace(script, std::regex("\\{shots\\}"), shots.string());
        const fs::path file = folder / (name + ".script");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the game starts.
        std::ofstream(file) << script;
        const fs::path data = folder / name;
        fs::create_directories(data);
        // Changes the environment of the test process itself, which the next child inherits. It
        // has to be set again before each Start, or two games would share their saved data.
        setenv("KORVANE_DATA_DIR", data.c_str(), 1);
        // The broadcast address belongs to the loopback network, so room announcements stay on
        // this machine.
        std::vector<std::string> args{"--script", file.string(), "--broadcast-address", "127.255.255.255",
                                      "--discovery-port", discoveryPort, "--port", gamePort};
        args.insert(args.end(), extra.begin(), extra.end());
        return Start(args, folder, name);
    }

    // Reads what a script wrote with "dump {out}/NAME.json". Call it after the game has exited, so
    // that the file is complete.
    nlohmann::json Dump(const std::string& name) { return ReadReport(folder / (name + ".json")); }

    fs::path shots;
    std::string discoveryPort, gamePort;
};

// The first-time name prompt of a fresh data folder, then the main menu.
std::string SignIn(const std::string& name) {
    // Waits until the typed name shows on screen, so the steps that follow begin in the main menu
    // and not in the prompt.
    return "await Confirm 30\ntype InputField " + name + "\nclick Confirm\nawait-text " + name + " 30\nwait 0.5\n";
}

// The two scripts keep in step through what each sees on its own screen: Alice waits for Bob's
// name, and Bob waits for Alice's room, her settings and the scene changes. The checks come after
// both games have quit and read the dumps made along the way.
TEST_F(LobbyProcesses, RoomFoundJoinedSetUpPlayedAndBackInTheLobby) {
    // The map goes one forward and, after a pause, back again, so that Bob has time to see
    // Shooting Range before the lobby ends on Test Map. Three presses give three bots, and the
    // match time returns to 1. The pause before Start lets Bob dump the settings while still in
    // the lobby. The last wait keeps the room open while Bob writes his own final dump.
    Process a = Game("a", SignIn("Alice") + R"(click Host
await RoomName
type RoomName Alice's room
screenshot {shots}/1_a_host.png
click Create room
await HostAddress 10
await-text Bob 40
wait 1
screenshot {shots}/3_a_lobby.png
dump {out}/a_lobby.json
next MapSelector
wait 2
previous MapSelector
next BotsSelector
next BotsSelector
next BotsSelector
next MatchTimeSelector
previous MatchTimeSelector
next BotDifficultySelector
next BotDifficultySelector
next BotDifficultySelector
wait 2
screenshot {shots}/4_a_settings.png
click Start
await-scene TestMap 30
wait 3
screenshot {shots}/5_a_match.png
dump {out}/a_match.json
await Back to Menu 100
screenshot {shots}/6_a_end.png
click Back to Menu
await-scene Menu 30
await Leave 20
await-text Bob 20
wait 1
screenshot {shots}/7_a_back.png
dump {out}/a_back.json
wait 3
quit
)");
    // Difficulty is the last setting that Alice changes, so once Hard is on screen the earlier
    // changes should have arrived too, and b_settings can check them together. The map is dumped
    // separately because Shooting Range is shown only for a short while.
    Process b = Game("b", SignIn("Bob") + R"(click Join
await RoomList
await-text Alice's room 30
screenshot {shots}/2_b_list.png
dump {out}/b_list.json
click RoomBar
await Leave 10
await-text Alice 10
await-text Bob 10
wait 1
screenshot {shots}/3_b_lobby.png
await-text Shooting Range 20
dump {out}/b_map.json
await-text Hard 20
wait 0.5
screenshot {shots}/4_b_settings.png
dump {out}/b_settings.json
await-scene TestMap 30
wait 3
screenshot {shots}/5_b_match.png
dump {out}/b_match.json
await-scene Menu 120
await Leave 20
await-text Alice 20
wait 1
screenshot {shots}/7_b_back.png
dump {out}/b_back.json
quit
)");
    // Bob quits first, so he is waited for first. Both games have ended before the first
    // assertion, so a failure there leaves no process behind.
    const int bCode = Wait(b);
    const int aCode = Wait(a);
    ASSERT_EQ(aCode, 0) << Read(a.err) << Read(a.out);
    ASSERT_EQ(bCode, 0) << Read(b.err) << Read(b.out);

    auto list = Dump("b_list");
    // Fatal, because the lines below index the first room.
    ASSERT_EQ(list["rooms"].size(), 1u);
    EXPECT_EQ(list["rooms"][0]["room"], "Alice's room");
    EXPECT_EQ(list["rooms"][0]["address"], "127.0.0.1");

    auto lobby = Dump("a_lobby");
    EXPECT_EQ(lobby["network"], "host");
    // The host's name comes first, then the player who joined.
    EXPECT_EQ(lobby["banners"], nlohmann::json({"Alice", "Bob"}));
    EXPECT_NE(lobby["lobby"]["address"], "");  // the host sees its address
    EXPECT_EQ(Dump("b_map")["lobby"]["map"], "Shooting Range");
    auto followed = Dump("b_settings");
    EXPECT_EQ(followed["network"], "client");
    EXPECT_EQ(followed["banners"], nlohmann::json({"Alice", "Bob"}));
    EXPECT_EQ(followed["lobby"]["address"], "");  // only the host shows it
    EXPECT_EQ(followed["lobby"]["map"], "Test Map");
    EXPECT_EQ(followed["lobby"]["bots"], "3");
    EXPECT_EQ(followed["lobby"]["BOTDifficulty"], 3);
    EXPECT_EQ(followed["lobby"]["matchTime"], "1");

    auto hostMatch = Dump("a_match");
    EXPECT_EQ(hostMatch["scene"], "TestMap");
    EXPECT_EQ(hostMatch["statics"]["DeathMatch.BOTCount"], 3);
    EXPECT_EQ(hostMatch["statics"]["DeathMatch.BOTDifficulty"], 3);
    // The lobby's match time of 1 is in minutes, and the match runs on seconds: 1 * 60 = 60.
    EXPECT_EQ(hostMatch["statics"]["DeathMatch.ServerTotalMatchTime"], 60);
    EXPECT_EQ(hostMatch["ServerEnableBOTLogic"], true);
    EXPECT_EQ(Dump("b_match")["scene"], "TestMap");

    // Both sides must come back to the same room, with the connection still up and the same names
    // in the same order.
    for (const char* name : {"a_back", "b_back"}) {
        auto back = Dump(name);
        EXPECT_EQ(back["scene"], "Menu") << name;
        EXPECT_EQ(back["lobby"]["map"], "Test Map") << name;
        EXPECT_EQ(back["lobby"]["bots"], "3") << name;  // the room keeps its settings
        EXPECT_EQ(back["banners"], nlohmann::json({"Alice", "Bob"})) << name;
    }
    EXPECT_EQ(Dump("a_back")["network"], "host");
    EXPECT_EQ(Dump("b_back")["network"], "client");
}

TEST_F(LobbyProcesses, FailedJoinsEndInTheirPopUpsAndLeaveThePageUsable) {
    // A free port that nobody listens on, so the join has to time out instead of being turned
    // down.
    const std::string noHostPort = std::to_string(FreeUdpPort());
    // A host of another version.
    Process other = Start({"--headless", "--host", "--port", gamePort, "--version-code", "0.0.1", "--seconds", "60"},
                          folder, "other");
    // Makes three failing joins in a row on the same page: a malformed address, a port without a
    // host and a host with another version code. The raw string is broken twice to put the two
    // port numbers in. A dump is taken while the pop-up is open. Confirming it before the next try
    // matters, because the first two failures show the same text and the second wait would
    // otherwise match the old pop-up.
    Process c = Game("c", SignIn("Carol") + R"(click Join
await Address
type Address not an address
click Join by address
await-text Cannot connect to target room. 2
screenshot {shots}/8_c_malformed.png
dump {out}/c_malformed.json
click ConfirmButton
wait 0.5
type Address 127.0.0.1:)" + noHostPort + R"(
click Join by address
await-text Cannot connect to target room. 45
wait 0.5
screenshot {shots}/9_c_no_host.png
dump {out}/c_no_host.json
click ConfirmButton
wait 0.5
type Address 127.0.0.1:)" + gamePort + R"(
click Join by address
await-text Please make sure to use the same app version as the server 20
wait 0.5
screenshot {shots}/10_c_wrong_version.png
dump {out}/c_wrong_version.json
click ConfirmButton
await Join by address
dump {out}/c_after.json
quit
)");
    // The other host must stay up until Carol has finished, since her last attempt needs its
    // answer.
    const int code = Wait(c);
    // Ended and waited for before the assertion, which leaves the test on failure and would
    // otherwise leave this host running.
    kill(other.pid, SIGTERM);
    Wait(other);
    ASSERT_EQ(code, 0) << Read(c.err) << Read(c.out);
    struct Case {
        const char* dump;
        // A std::string and not a pointer, because two of the addresses are put together here with
        // a port number.
        std::string address;
        const char* title;
        const char* text;
    } cases[] = {{"c_malformed", "not an address", "Connection Failed.", "Cannot connect to target room."},
                 {"c_no_host", "127.0.0.1:" + noHostPort, "Connection Failed.", "Cannot connect to target room."},
                 {"c_wrong_version", "127.0.0.1:" + gamePort, "Wrong Version",
                  "Please make sure to use the same app version as the server"}};
    for (const Case& k : cases) {
        auto d = Dump(k.dump);
        EXPECT_EQ(d["fields"]["Address"], k.address) << k.dump;  // what was typed, and left for another try
        EXPECT_EQ(d["popup"]["title"], k.title) << k.dump;
        EXPECT_EQ(d["popup"]["text"], k.text) << k.dump;
        EXPECT_EQ(d["network"], "offline") << k.dump;  // nothing left running
        EXPECT_EQ(d["scene"], "Menu") << k.dump;
    }
    // Taken after the last pop-up was closed and the join button was back, so the page could be
    // used again.
    EXPECT_EQ(Dump("c_after")["network"], "offline");
}

}  // namespace
}  // namespace Korvane::E2E
