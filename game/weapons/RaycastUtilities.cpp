#include "game/weapons/RaycastUtilities.h"

#include <algorithm>

#include "engine/physics/Physics.h"

namespace Korvane::Utilities {

using Engine::Collider;
using Engine::Physics;
using Engine::RaycastHit;
using Engine::Vector3;

namespace {

template <class IsIgnored>
bool CastThrough(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                 IsIgnored&& isIgnored) {
    const Vector3 n = direction.normalized();
    float remaining = maxDistance;
    // Every continuation moves at least ContinueOffset forward, so the loop ends with the range.
    while (true) {
        if (!Physics::Raycast(origin, direction, hit, remaining, layerMask)) return false;
        if (!isIgnored(hit.collider)) return true;
        const Vector3 next = hit.point + n * RaycastUtilities::ContinueOffset;
        remaining -= Vector3::Distance(origin, next);
        if (remaining < 0 || n == Vector3::zero()) return false;
        origin = next;
    }
}

}  // namespace

bool RaycastUtilities::RayCast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                               std::span<Collider* const> ignoredColliders) {
    return CastThrough(origin, direction, hit, maxDistance, layerMask, [&](Collider* c) {
        return std::find(ignoredColliders.begin(), ignoredColliders.end(), c) != ignoredColliders.end();
    });
}

bool RaycastUtilities::RayCast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                               const std::unordered_set<Collider*>& ignoredColliders) {
    return CastThrough(origin, direction, hit, maxDistance, layerMask,
                       [&](Collider* c) { return ignoredColliders.count(c) > 0; });
}

}  // namespace Korvane::Utilities
