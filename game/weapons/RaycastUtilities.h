#pragma once
// A ray cast that passes through a set of colliders (the shooter's own body).
#include <span>
#include <unordered_set>

#include "engine/physics/PhysicsTypes.h"

namespace Korvane::Utilities {

class RaycastUtilities {
public:
    // The first hit within `maxDistance` along `direction` on a collider that is not ignored: the ray
    // passes through the ignored ones (the shooter's own body) in a single cast.
    static bool RayCast(Engine::Vector3 origin, Engine::Vector3 direction, Engine::RaycastHit& hit, float maxDistance,
                        int layerMask, std::span<Engine::Collider* const> ignoredColliders);
    static bool RayCast(Engine::Vector3 origin, Engine::Vector3 direction, Engine::RaycastHit& hit, float maxDistance,
                        int layerMask, const std::unordered_set<Engine::Collider*>& ignoredColliders);
};

}  // namespace Korvane::Utilities
