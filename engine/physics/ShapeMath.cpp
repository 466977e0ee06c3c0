/*
 * Works out how far a point lies from a collider's surface and whether a sphere reaches it. Box,
 * sphere and capsule colliders go through a signed distance in the collider's own space, while a
 * triangle mesh is searched triangle by triangle for a closest point within the radius. Nothing is
 * kept between calls.
 */
#include "engine/physics/internal/ShapeMath.h"

#include <limits>

namespace Korvane::Engine::ShapeMath {

btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // Corners are ruled out first, then each edge, then the face. A weight of zero or less puts p
    // beyond that edge, and d1 - d3 is ab's squared length, so the quotient is the fraction along
    // it. With a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,0), vc is -128 and 4/16 gives (1,0,0).
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

btScalar SignedDistance(const ColliderState& s, const btTransform& world, const btVector3& p) {
    const btVector3 q = world.invXform(p);
    if (!s.shape) return std::numeric_limits<btScalar>::infinity();
    switch (s.shapeType) {
        case BOX_SHAPE_PROXYTYPE: {
            // Half extents (1,2,3) and q (4,6,0) give d (3,4,-3), so the distance is 5; q
            // (0.5,0,0) gives -0.5, the nearest face.
            const btVector3 d(btFabs(q.x()) - s.dims.x(), btFabs(q.y()) - s.dims.y(), btFabs(q.z()) - s.dims.z());
            const btVector3 outside(btMax(d.x(), btScalar(0)), btMax(d.y(), btScalar(0)), btMax(d.z(), btScalar(0)));
            const btScalar inside = btMin(btMax(d.x(), btMax(d.y(), d.z())), btScalar(0));
            return outside.length() + inside;
        }
        case SPHERE_SHAPE_PROXYTYPE:  // a capsule with no segment (dims.y == 0)
        case CAPSULE_SHAPE_PROXYTYPE: {
            btVector3 onAxis(0, 0, 0);
            onAxis[s.capsuleAxis] = btMax(-s.dims.y(), btMin(s.dims.y(), q[s.capsuleAxis]));
            return (q - onAxis).length() - s.dims.x();
        }
        default: return std::numeric_limits<btScalar>::infinity();
    }
}

namespace {

struct TriangleTouch : btTriangleCallback {
    btVector3 center;
    btScalar radiusSq = 0;
    bool touched = false;
    void processTriangle(btVector3* t, int, int) override {
        // Bullet keeps calling for the remaining triangles, so later ones are skipped here.
        if (touched) return;
        if ((ClosestOnTriangle(center, t[0], t[1], t[2]) - center).length2() <= radiusSq) touched = true;
    }
};

}  // namespace

bool SphereTouches(const ColliderState& s, const btTransform& world, const btVector3& center, btScalar radius) {
    if (!s.shape) return false;
    // Meshes must branch off here, since their infinite signed distance would never pass the final
    // test. Only the surface counts: a sphere wholly enclosed by a mesh does not touch it.
    if (s.shapeType == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
        TriangleTouch cb;
        cb.center = world.invXform(center);
        cb.radiusSq = radius * radius;
        const btVector3 r(radius, radius, radius);
        static_cast<btBvhTriangleMeshShape*>(s.shape.get())->processAllTriangles(&cb, cb.center - r, cb.center + r);
        return cb.touched;
    }
    return SignedDistance(s, world, center) <= radius;
}

}  // namespace Korvane::Engine::ShapeMath
