#pragma once
// The six planes of a view frustum, taken from a view-projection matrix (clip z in [-1, 1]).
#include <array>

#include "engine/math/Quaternion.h"

namespace Korvane::Engine {

struct Plane {
    Vector3 normal;  // points into the frustum
    float distance = 0;
    float SignedDistance(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
};

struct Frustum {
    std::array<Plane, 6> planes;  // left, right, bottom, top, near, far

    static Frustum FromViewProjection(const Matrix4x4& m);
    // True when the axis-aligned box is at least partly inside.
    bool IntersectsBox(Vector3 center, Vector3 size) const;
};

}  // namespace Korvane::Engine
