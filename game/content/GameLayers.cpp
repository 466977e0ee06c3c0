#include "game/content/GameLayers.h"

#include "engine/core/Layers.h"

namespace Korvane::Tessary {

void GameLayers::Define() {
    Engine::LayerMask::Define(LocalPlayerCharacter, LocalPlayerCharacterName);
    Engine::LayerMask::Define(FirstPersonWeapon, FirstPersonWeaponName);
}

}  // namespace Korvane::Tessary
