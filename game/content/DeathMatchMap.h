#pragma once
// What a deathmatch map carries besides its geometry: the mode object (ReqHandlersCenter,
// BaseAttackEventHandler and DeathMatch on one networked scene object), its respawn points read from
// assets/maps/<scene>.json, and the mode's screen (clock, score, kill feed, score pop-up, score board with
// the host's end-of-match controls and the reward panel).
#include <string>
#include <vector>

#include "engine/math/Vector.h"

namespace Korvane {
class DeathMatch;
}

namespace Korvane::Content {

struct RespawnPoint {
    Engine::Vector3 position;
    float yaw = 0;  // degrees
};

// The points of assets/maps/<scene>.json; empty (with the reason logged) when the file or a row is bad.
std::vector<RespawnPoint> LoadRespawnPoints(const std::string& scene);

// Builds the mode object and its screen in the current scene, with a respawn point object per point.
DeathMatch* BuildDeathMatchMode(const std::vector<RespawnPoint>& points);

// Registers the score-board row template (idempotent).
void RegisterDeathMatchTemplates();

inline constexpr const char* kScoreBoardRowTemplate = "DMPlayerRow";

}  // namespace Korvane::Content
