#pragma once
// Single player: a host that nobody else can join (an in-memory transport, no LAN advertising) on a map,
// with the full player, its first-person view, the desktop controls and the match HUD.
#include <string>

namespace Korvane::Tessary {

struct SinglePlayer {
    // Registers the game content in the current peer, loads "Menu", starts the host and changes to `map`
    // (the test map when empty). False, with the reason in `error`, when there is no such scene.
    static bool Start(const std::string& map, std::string& error);
};

}  // namespace Korvane::Tessary
