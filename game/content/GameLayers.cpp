/*
 * Registers each layer number under its name with the engine, including the movement capsule's,
 * whose number and name come from PlayerPhysicsLayers.
 */
#include "game/content/GameLayers.h"

#include "engine/core/Layers.h"
#include "game/player/PlayerPhysicsLayers.h"

namespace Korvane::Tessary {

void GameLayers::Define() {
    Engine::LayerMask::Define(LocalPlayerCharacter, LocalPlayerCharacterName);
    Engine::LayerMask::Define(FirstPersonWeapon, FirstPersonWeaponName);
    Engine::LayerMask::Define(PlayerPhysicsLayers::MovementCapsule, PlayerPhysicsLayers::MovementCapsuleName);
}

}  // namespace Korvane::Tessary
