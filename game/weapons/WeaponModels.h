#pragma once
// Our blocky models of the catalogue's items (guns, the hand grenade, the airstrike's radio): a few tinted
// boxes per item, merged into one mesh, pointing along +Z with the
// grip at the origin, and a "Muzzle" child at the barrel's tip.
#include <string_view>

#include "engine/math/Vector.h"

namespace Korvane::Engine {
class SceneObject;
class Transform;
}  // namespace Korvane::Engine

namespace Korvane {

struct WeaponModel {
    Engine::SceneObject* root = nullptr;
    Engine::Transform* muzzle = nullptr;
    Engine::Vector3 sight;     // in the model's frame: the eye's place on the sight line when aimed
    Engine::Vector3 foregrip;  // in the model's frame: where the supporting hand holds
    bool scoped = false;       // carries a scope: aimed through a lens
};

// The model of the catalogue item `itemId` ("item.akm", ...); an unknown id gets a plain rifle.
WeaponModel BuildWeaponModel(std::string_view itemId, Engine::Transform* parent = nullptr);

}  // namespace Korvane
