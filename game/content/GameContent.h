#pragma once
// The game's own content on top of the network spine: the maps' full networked player, the guns and their
// models, the shooting range, and what every map gets when it loads (the ambient light, the game
// controller and the match HUD).
namespace Korvane::Content {

// Registers it in the current peer, after RegisterNetworkContent (whose light map player it replaces).
void RegisterGameContent();

}  // namespace Korvane::Content
