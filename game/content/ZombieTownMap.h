#pragma once
// The zombie map "ZombieTown": its geometry from assets/maps/ZombieTown.{glb,json}, the navigation mesh built
// from its static solids (cached in the user's data folder), and the Zombie Survival mode object
// (ReqHandlersCenter, ZombieDifficultySettings, RegionalZombieSpawner over the map's "zombie_spawn" markers,
// ZombieSurvival with the map's respawn points) with the mode's screen: round, count-down, score, middle
// text, score pop-up, and the result board with its rows, the host's restart and the reward panel.
namespace Korvane {
class ZombieSurvival;
}

namespace Korvane::Content {

inline constexpr const char* kZombieTownScene = "ZombieTown";

// Registers the scene "ZombieTown" in the current peer.
void RegisterZombieTownMap();

}  // namespace Korvane::Content
