#pragma once
// Our blocky models of the catalogue's items (guns, the hand grenade, the airstrike's radio): a few tinted
// boxes per item, merged into one mesh, pointing along +Z with the
// grip at the origin, and a "Muzzle" child at the barrel's tip.
#include <string_view>

namespace Korvane::Engine {
class SceneObject;
class Transform;
}  // namespace Korvane::Engine

namespace Korvane {

struct WeaponModel {
    Engine::SceneObject* root = nullptr;
    Engine::Transform* muzzle = nullptr;
};

// The model of the catalogue item `itemId` ("item.akm", ...); an unknown id gets a plain rifle.
WeaponModel BuildWeaponModel(std::string_view itemId, Engine::Transform* parent = nullptr);

}  // namespace Korvane
