/*
 * Wraps a list or a hash set of colliders in an ignore test and passes it to one physics cast; the
 * list is searched linearly, so it suits short ones.
 */
#include "game/weapons/RaycastUtilities.h"

#include <algorithm>

#include "engine/physics/Physics.h"

namespace Korvane::Utilities {

using Engine::Collider;
using Engine::Physics;
using Engine::RaycastHit;
using Engine::Vector3;

bool RaycastUtilities::RayCast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                               std::span<Collider* const> ignoredColliders) {
    const auto ignored = [&](const Collider* c) {
        return std::find(ignoredColliders.begin(), ignoredColliders.end(), c) != ignoredColliders.end();
    };
    return Physics::RaycastIgnoring(origin, direction, hit, maxDistance, layerMask, ignored);
}

bool RaycastUtilities::RayCast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                               const std::unordered_set<Collider*>& ignoredColliders) {
    // The set is keyed by non-const pointers, so the cast is needed just to look one up; the
    // collider is not modified through it.
    const auto ignored = [&](const Collider* c) { return ignoredColliders.count(const_cast<Collider*>(c)) > 0; };
    return Physics::RaycastIgnoring(origin, direction, hit, maxDistance, layerMask, ignored);
}

}  // namespace Korvane::Utilities
