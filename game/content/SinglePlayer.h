#pragma once
// Single player: a host that nobody else can join (an in-memory transport, no LAN advertising) on a map,
// with the full player, its first-person view, the desktop controls and the match HUD.
#include <string>

namespace Korvane::Tessary {

struct SinglePlayer {
    // Registers the game content in the current peer, loads "Menu", starts the host and changes to `map`
    // (the shooting range when empty). False, with the reason in `error`, when there is no such scene.
    // With `signIn` the menu runs the start-up sequence (without its name prompt) and signs the player in.
    static bool Start(const std::string& map, std::string& error, bool signIn = false);
    // The same from the menu already loaded: its idle network manager hosts on an in-memory transport,
    // and the loading screen shows the map. False, with the reason in `error`, when there is no such scene
    // or a game is already running.
    static bool StartFromMenu(const std::string& map, std::string& error);
};

}  // namespace Korvane::Tessary
