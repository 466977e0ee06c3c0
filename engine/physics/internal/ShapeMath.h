#pragma once
// Internal: distances between points and our collider shapes, for overlaps and start-inside tests.
#include <btBulletDynamicsCommon.h>

#include "engine/physics/internal/BulletWorld.h"

namespace Korvane::Engine::ShapeMath {

// Closest point to p on triangle abc.
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c);

// Signed distance from world point p to the surface of a convex collider (box, sphere, capsule); negative
// inside. Meshes report +infinity (they have no inside).
btScalar SignedDistance(const ColliderState& s, const btTransform& world, const btVector3& p);

// Whether a sphere touches the collider.
bool SphereTouches(const ColliderState& s, const btTransform& world, const btVector3& center, btScalar radius);

}  // namespace Korvane::Engine::ShapeMath
