#pragma once
// The ground of a test arena: a square box collider `side` units across whose top face is at y = 0.
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace Korvane::TestSupport {

inline Engine::SceneObject* CreateFloor(float side) {
    auto* floor = Engine::SceneObject::Create("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<Engine::BoxCollider>()->SetSize({side, 1, side});
    return floor;
}

}  // namespace Korvane::TestSupport
