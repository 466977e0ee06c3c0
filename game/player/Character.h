#pragma once
// The third-person body of a player: its animator, the root of its meshes and the hand that holds
// third-person weapon models.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Engine {
class Animator;
}

namespace Korvane::Tessary {

class Character : public Engine::Component {
public:
    Engine::Animator* animator = nullptr;     // weapons set its triggers and parameters
    Engine::SceneObject* MeshRenderer = nullptr;  // root of the body meshes
    Engine::Transform* RightHand = nullptr;   // attachment point of third-person weapon models
};

}  // namespace Korvane::Tessary
