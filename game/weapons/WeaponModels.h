#pragma once
// Our blocky gun models: a few tinted boxes per weapon, merged into one mesh, pointing along +Z with the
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
