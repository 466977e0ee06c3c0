#pragma once
// The "Menu" scene with the process-wide network objects, the test map, and the player template.
#include <cstdint>
#include <functional>
#include <memory>
#include <array>
#include <string>

#include "game/net/Version.h"
#include "netcode/DiscoverySocket.h"
#include "netcode/Transport.h"

namespace Korvane::Content {

inline constexpr const char* kMenuScene = "Menu";
inline constexpr const char* kTestMapScene = "TestMap";
// The maps that carry a deathmatch mode object, the first the default.
inline const std::array<std::string, 1> kDeathMatchMaps = {kTestMapScene};
inline constexpr const char* kNetPlayerTemplate = "NetPlayer";      // players of the maps
inline constexpr const char* kLobbyPlayerTemplate = "LobbyPlayer";  // players of the menu scene

struct NetworkSetup {
    // The transport of the network manager; ENet when empty.
    std::function<std::unique_ptr<Netcode::Transport>()> makeTransport;
    uint16_t port = 7777;
    std::string versionCode = Version::versionCode;
    std::string password = "Korvane LAN";
    Netcode::DiscoverySettings discovery;
    // What else the menu scene holds: nothing (tests of the network), the account with the start-up
    // sequence that signs in (headless runs with --sign-in, direct single player/host/join), or that
    // with every screen of the menu (the windowed game).
    enum class MenuContent { None, Startup, Screens };
    MenuContent menu = MenuContent::None;
};

// Registers the templates and the scenes "Menu" and "TestMap" in the current peer.
void RegisterNetworkContent(NetworkSetup setup);

}  // namespace Korvane::Content
