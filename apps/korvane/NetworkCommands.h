#pragma once
// The network modes of the game program's command line, for people who run servers and for end-to-end
// tests:
//   --host [--port P] [--map SCENE] [--room NAME] [--lan]
//   --join ADDRESS[:PORT]
//   --find-rooms                 prints each room found, one JSON object a line
//   --version-code CODE          the version this process speaks
//   --report FILE                a JSON summary written at exit
//   --report-at S                … written when the clock reaches S seconds instead
//   --broadcast-address, --discovery-port   where LAN discovery listens and asks
#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
}
namespace Korvane::Engine {
class Peer;
}

namespace Korvane::App {

struct LoopOptions;
class GameWindow;

struct NetworkOptions {
    enum class Mode { None, Host, Join, FindRooms };
    Mode mode = Mode::None;
    bool host = false;
    std::string join;  // ADDRESS[:PORT] as given
    bool findRooms = false;
    uint16_t port = 7777;
    std::string map;   // empty: the test map
    std::string room;
    bool lan = false;
    std::optional<std::string> versionCode;
    std::string reportFile;
    std::optional<double> reportAt;  // seconds of the peer's clock
    std::optional<std::string> broadcastAddress;
    std::optional<uint16_t> discoveryPort;
    bool signIn = false;  // the menu's start-up sequence signs in to the back-end

    std::string joinHost;  // parsed from `join`
};

// Adds the options above to the program's command line.
void AddNetworkOptions(CLI::App& cli, NetworkOptions& options);
// Checks the parsed options; returns what is wrong, or "" when they are usable.
std::string CheckNetworkOptions(NetworkOptions& options);
// Runs the chosen network mode in `peer` until the loop stops, then writes the report. Returns the exit code.
int RunNetworkMode(Engine::Peer& peer, GameWindow* window, const NetworkOptions& options, const LoopOptions& loop);

}  // namespace Korvane::App
