#pragma once
// The access points of the in-match HUD, per peer (internal to the HUD).
#include "engine/core/Object.h"

namespace Korvane {
class CrosshairController;
class DamageIndicator;
class HitcrossManager;
class AddScoreEffect;
class ThirdEquipmentStatusUI;
namespace Tessary {
class PlayerStatusUI;
}

struct HudStatics {
    Engine::Ref<CrosshairController> crosshair;
    Engine::Ref<DamageIndicator> damageIndicator;
    Engine::Ref<HitcrossManager> hitcross;
    Engine::Ref<AddScoreEffect> addScore;
    Engine::Ref<Tessary::PlayerStatusUI> playerStatus;
    Engine::Ref<ThirdEquipmentStatusUI> thirdEquipment;
};

}  // namespace Korvane
