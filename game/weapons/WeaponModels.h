#pragma once
// The models of the catalogue's items (guns, the hand grenade, the airstrike's radio) in
// assets/models/equipment.glb (made by assets/src/models.py): one node an item ID, pointing along +Z with
// the grip at the origin, guns with a "Muzzle" child at the barrel's tip.
#include <string_view>

#include "engine/math/Vector.h"

namespace Korvane::Engine {
class SceneObject;
class Transform;
}  // namespace Korvane::Engine

namespace Korvane {

inline constexpr std::string_view EquipmentModelFile = "models/equipment.glb";

struct WeaponModel {
    Engine::SceneObject* root = nullptr;
    Engine::Transform* muzzle = nullptr;
    Engine::Vector3 sight;     // in the model's frame: the eye's place on the sight line when aimed
    Engine::Vector3 foregrip;  // in the model's frame: where the supporting hand holds
    bool scoped = false;       // carries a scope: aimed through a lens
};

// A "Model" object holding the model of the catalogue item `itemId` ("item.akm", ...); an unknown id gets
// the AKM's. `muzzle` is the barrel's tip (the model's origin when the file is missing).
WeaponModel BuildWeaponModel(std::string_view itemId, Engine::Transform* parent = nullptr);

}  // namespace Korvane
