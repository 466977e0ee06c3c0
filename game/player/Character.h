#pragma once
// The third-person body of a player: its animator, the root of its meshes, its ragdoll and the hand that
// holds third-person weapon models.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Engine {
class Animator;
class Collider;
}  // namespace Korvane::Engine

namespace Korvane::Tessary {

class AdvancedRagdoll;

class Character : public Engine::Component {
public:
    Engine::Animator* animator = nullptr;         // weapons set its triggers and parameters
    Engine::SceneObject* MeshRenderer = nullptr;  // root of the body meshes
    AdvancedRagdoll* Ragdoll = nullptr;
    Engine::Transform* RightHand = nullptr;       // attachment point of third-person weapon models

    // Every collider in the body's hierarchy, inactive ones included, each once; gathered on first use.
    // Weapons ignore these in their ray casts, the death camera in its contacts.
    const std::vector<Engine::Collider*>& Colliders();

private:
    std::vector<Engine::Collider*> _colliders;
    bool _collidersBuilt = false;
};

}  // namespace Korvane::Tessary
