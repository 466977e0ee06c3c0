#pragma once
// What a deathmatch map carries besides its geometry: the mode object (ReqHandlersCenter,
// BaseAttackEventHandler and DeathMatch on one networked scene object), its respawn points (the map asset's
// spawn points), and the mode's screen (clock, score, kill feed, score pop-up, score board with the host's
// end-of-match controls and the reward panel).
#include <string>
#include <vector>

#include "game/util/MapAsset.h"

namespace Korvane {
class DeathMatch;
}

namespace Korvane::Content {

// Builds the mode object and its screen in the current scene, with a respawn point object per point.
DeathMatch* BuildDeathMatchMode(const std::vector<MapPoint>& points);

// Registers the score-board row template (idempotent).
void RegisterDeathMatchTemplates();

inline constexpr const char* kScoreBoardRowTemplate = "DMPlayerRow";

}  // namespace Korvane::Content
