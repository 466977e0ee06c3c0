#pragma once
// Queries against the current peer's physics world. None of them allocates.
#include <span>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/physics/PhysicsTypes.h"

namespace Korvane::Engine {

class Collider;

class Physics {
public:
    // First hit along the ray within `maxDistance` on `layerMask`. A zero direction or non-finite input
    // hits nothing.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = LayerMask::DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // As Raycast, passing through the colliders `ignored` names: the first hit on any other collider.
    static bool RaycastIgnoring(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                                IgnoredColliders ignored,
                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                        int layerMask = LayerMask::DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // First hit on the segment from `start` to `end`.
    static bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask = LayerMask::DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Linecast(Vector3 start, Vector3 end, int layerMask = LayerMask::DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Whether static geometry (a collider with no body; never a trigger) lies on the segment from `start`
    // to `end`. Bodies on the way (players, ragdolls, props) are looked past.
    static bool StaticGeometryBetween(Vector3 start, Vector3 end, int layerMask = LayerMask::DefaultRaycastLayers);
    // First hit of a sphere of `radius` swept along the ray. Colliders the sphere starts inside are not hit.
    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                           float maxDistance = Mathf::Infinity, int layerMask = LayerMask::DefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Writes the colliders touching the sphere into `results` and returns how many; never more than the
    // buffer holds (further colliders are left out).
    static int OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results,
                                     int layerMask = LayerMask::Everything,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider touching the sphere, into `results` (replaced). Allocates; for occasional use.
    static int OverlapSphere(Vector3 position, float radius, std::vector<Collider*>& results,
                             int layerMask = LayerMask::Everything,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(Vector3 position, float radius, int layerMask = LayerMask::DefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Stops (or resumes) contacts between two colliders.
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider& a, const Collider& b);
    // Stops (or resumes) contacts between colliders on layers `a` and `b` (0–31) in this peer's world;
    // queries still find both. A body with colliders on several layers meets another unless every pair of
    // their layers is ignored. A collider moved to another layer keeps the contacts it has until they part.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);

    static Vector3 gravity();
    static void SetGravity(Vector3 g);
    // What QueryTriggerInteraction::UseGlobal means for this peer.
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    // Copies moved transforms of static colliders and kinematic bodies into the world now, rather than at
    // the next fixed step.
    static void SyncTransforms();
};

}  // namespace Korvane::Engine
