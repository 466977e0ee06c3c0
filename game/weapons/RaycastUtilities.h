#pragma once
// A ray cast that passes through a set of colliders (the shooter's own body).
#include <span>
#include <unordered_set>

#include "engine/physics/PhysicsTypes.h"

namespace Korvane::Utilities {

class RaycastUtilities {
public:
    // Casts at most `maxDistance` along `direction`. A hit on an ignored collider continues 0.01 past the
    // hit point with the range reduced by the distance travelled, so the whole path never exceeds
    // `maxDistance`. Returns the first hit on a collider that is not ignored; `hit` is that last cast's.
    static bool RayCast(Engine::Vector3 origin, Engine::Vector3 direction, Engine::RaycastHit& hit, float maxDistance,
                        int layerMask, std::span<Engine::Collider* const> ignoredColliders);
    static bool RayCast(Engine::Vector3 origin, Engine::Vector3 direction, Engine::RaycastHit& hit, float maxDistance,
                        int layerMask, const std::unordered_set<Engine::Collider*>& ignoredColliders);

    // How far past an ignored collider's hit point the next cast starts, metres.
    static constexpr float ContinueOffset = 0.01f;
};

}  // namespace Korvane::Utilities
