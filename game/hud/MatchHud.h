#pragma once
// The in-match HUD of the local player built from our own widgets: crosshair, damage arcs, hit cross,
// status panel and the third item's icon, under one canvas.
#include "game/hud/CrosshairController.h"
#include "game/hud/DamageIndicator.h"
#include "game/hud/HitcrossManager.h"
#include "game/hud/PlayerStatusUI.h"

namespace Korvane::Engine::Ui {
class Canvas;
}

namespace Korvane {

struct MatchHud {
    Engine::Ui::Canvas* canvas = nullptr;
    CrosshairController* crosshair = nullptr;
    DamageIndicator* damageIndicator = nullptr;
    HitcrossManager* hitcross = nullptr;
    Tessary::PlayerStatusUI* status = nullptr;
    ThirdEquipmentStatusUI* thirdEquipment = nullptr;
};

// Builds the HUD in the current peer's scene; every component wakes with its references set.
MatchHud BuildMatchHud();

}  // namespace Korvane
