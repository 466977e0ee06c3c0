#pragma once
// What a deathmatch map carries besides its geometry: the mode object (ReqHandlersCenter,
// BaseAttackEventHandler and DeathMatch on one networked scene object), its respawn points (the map asset's
// spawn points), and the mode's screen (clock, score, kill feed, score pop-up, score board with the host's
// end-of-match controls and the reward panel).
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"
#include "game/util/MapAsset.h"

namespace Korvane {
class AddScoreEffect;
class DeathMatch;
}
namespace Korvane::Account {
class MatchRewardsPanel;
}

namespace Korvane::Content {

// Builds the mode object and its screen in the current scene, with a respawn point object per point.
DeathMatch* BuildDeathMatchMode(const std::vector<MapPoint>& points);

// Registers the board row templates (idempotent).
void RegisterDeathMatchTemplates();

// A score-board row (name, score, kills, deaths) and a result row (name and score).
inline constexpr const char* kScoreBoardRowTemplate = "DMPlayerRow";
inline constexpr const char* kResultRowTemplate = "ResultRow";

// The pieces every mode's screen shares: labels, the list of board rows, the reward panel and the score
// pop-up.
namespace MatchScreen {
Engine::Ui::Text* Label(Engine::Ui::RectTransform* parent, const std::string& text, float size, Engine::Vector2 anchor,
                        Engine::Vector2 position, Engine::Vector2 box,
                        Engine::Ui::TextAnchor alignment = Engine::Ui::TextAnchor::MiddleCenter,
                        Engine::Color color = Engine::Ui::Theme::TextColor());
// A container under `parent` at `position` (from its top-left) that stacks its rows from the top, with room
// for `rows` of them.
Engine::Ui::RectTransform* RowList(Engine::Ui::RectTransform* parent, Engine::Vector2 position, int rows);
// The column titles above a board's rows, at `position` from the board's top-left.
Engine::Ui::RectTransform* BoardHeader(Engine::Ui::RectTransform* board, Engine::Vector2 position, bool killsAndDeaths);
Account::MatchRewardsPanel* BuildRewardsPanel(Engine::Ui::RectTransform* parent);
// The "+ score" pop-up in the middle of `root`.
AddScoreEffect* BuildAddScoreEffect(Engine::Ui::RectTransform* root);
}  // namespace MatchScreen

}  // namespace Korvane::Content
