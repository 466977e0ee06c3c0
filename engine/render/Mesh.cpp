/*
 * Builds primitive meshes and merges existing ones, all as parallel vertex arrays plus a triangle
 * index list. The builders append vertices and indices through a few small helpers, then call
 * MarkModified() to fill missing attributes, compute the bounds and raise the version. Round
 * shapes are stacks of rings joined by quads, so their index arithmetic relies on every ring
 * having segments + 1 vertices. Shared() keeps one default mesh of each primitive in the current
 * peer.
 */
#include "engine/render/Mesh.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/math/Mathf.h"

namespace Korvane::Engine {

// Call this after editing the arrays directly, or the bounds and version stay stale. An attribute
// array of the wrong length is replaced whole, not padded: 3 colours on a mesh of 4 vertices
// become 4 whites.
void Mesh::MarkModified() {
    const std::size_t n = vertices.size();
    if (normals.size() != n) normals.assign(n, Vector3::up());
    if (uv.size() != n) uv.assign(n, Vector2{});
    if (colors.size() != n) colors.assign(n, Color::white());
    if (n == 0) {
        bounds_ = {};
    } else {
        // Starting from the first vertex rather than from zero keeps the origin out of the bounds
        // of a mesh that lies away from it.
        Vector3 lo = vertices[0], hi = vertices[0];
        for (const Vector3& v : vertices) {
            lo = Vector3::Min(lo, v);
            hi = Vector3::Max(hi, v);
        }
        bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    }
    ++version_;
}

namespace MeshBuilder {
namespace {

// Colours are not pushed here; MarkModified() sees the length mismatch and fills them with white.
void AddVertex(Mesh& m, Vector3 p, Vector3 n, Vector2 t) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
    m.uv.push_back(t);
}

// Two triangles a, b, c and a, c, d — clockwise seen from the side the normal points to.
void AddQuad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.triangles.insert(m.triangles.end(), {a, b, c, a, c, d});
}

// A ring of vertices at height y; radius r; normal blends the radial direction and ny.
void AddRing(Mesh& m, float y, float r, float ny, int segments, float v) {
    // The last vertex repeats the first one's position so that u can reach 1 at the seam. With 16
    // segments a ring has 17 vertices, and u runs from 0 to 1 without wrapping back.
    for (int i = 0; i <= segments; ++i) {
        float a = 2.f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
        float s = std::sin(a), c = std::cos(a);
        // The horizontal part is what ny leaves of a unit vector: ny = 0.6 gives 0.8. The max
        // guards the square root against rounding just below zero at the poles.
        Vector3 normal = Vector3{s * std::sqrt(std::max(0.f, 1.f - ny * ny)), ny, c * std::sqrt(std::max(0.f, 1.f - ny * ny))};
        AddVertex(m, {s * r, y, c * r}, normal.normalized(), {static_cast<float>(i) / segments, v});
    }
}

// Joins ring `lower` to ring `upper` (each segments + 1 vertices), facing outwards.
void JoinRings(Mesh& m, std::uint32_t lower, std::uint32_t upper, int segments) {
    // No index wraps around, because the seam vertex closes the ring. Where one ring is a pole of
    // radius 0, one triangle of each quad has no area.
    for (int i = 0; i < segments; ++i) {
        std::uint32_t a = lower + i, b = lower + i + 1, c = upper + i + 1, d = upper + i;
        // The angle grows from +Z towards +X, which runs right to left seen from outside.
        AddQuad(m, a, b, c, d);
    }
}

// The cap gets its own rim vertices instead of reusing the side's, because their normals point
// along Y and sharing would smooth the hard edge away.
void AddCap(Mesh& m, float y, float r, bool top, int segments) {
    std::uint32_t center = static_cast<std::uint32_t>(m.vertices.size());
    Vector3 n = top ? Vector3::up() : Vector3::down();
    AddVertex(m, {0, y, 0}, n, {0.5f, 0.5f});
    for (int i = 0; i <= segments; ++i) {
        float a = 2.f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
        float s = std::sin(a), c = std::cos(a);
        AddVertex(m, {s * r, y, c * r}, n, {0.5f + s * 0.5f, 0.5f + c * 0.5f});
    }
    for (int i = 0; i < segments; ++i) {
        std::uint32_t a = center + 1 + i, b = center + 2 + i;
        // Seen from above, centre, a, b runs clockwise. The bottom cap is seen from below, so it
        // needs the reverse order.
        if (top) m.triangles.insert(m.triangles.end(), {center, a, b});
        else m.triangles.insert(m.triangles.end(), {center, b, a});
    }
}

}  // namespace

// Every face has its own four vertices, giving 24 vertices and 36 indices, because the three faces
// meeting at a corner need different normals there.
Mesh Box(Vector3 size) {
    Mesh m;
    const Vector3 h = size * 0.5f;
    // Each face: its normal and two in-plane axes with Cross(u, v) == n; corners (-u-v), (+u-v), (+u+v),
    // (-u+v) then run clockwise seen from outside.
    struct Face {
        Vector3 n, u, v;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const Face& f : faces) {
        std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
        const Vector2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (Vector2 c : corners) {
            // Corners are built on a cube from -1 to 1 and scaled by the half size. The first
            // corner of the +X face is (1, -1, 1), which becomes (0.5, -0.5, 0.5) for a unit box.
            Vector3 p = f.n + f.u * c.x + f.v * c.y;
            AddVertex(m, Vector3::Scale(p, h), f.n, {(c.x + 1) * 0.5f, (c.y + 1) * 0.5f});
        }
        AddQuad(m, base, base + 1, base + 2, base + 3);
    }
    m.MarkModified();
    return m;
}

// Rings run from the bottom pole to the top one, which JoinRings() needs for outward faces. The
// defaults give 9 rings of 17 vertices, 153 in all.
Mesh Sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    Mesh m;
    for (int j = 0; j <= rings; ++j) {
        float phi = Mathf::PI * static_cast<float>(j) / static_cast<float>(rings);  // 0 at the bottom pole
        // On a unit sphere the height is also the normal's y, so one value serves for both. With 8
        // rings, j = 4 gives phi = 90 degrees, y = 0 and the full radius.
        float y = -std::cos(phi);
        AddRing(m, y * radius, std::sin(phi) * radius, y, segments, static_cast<float>(j) / rings);
    }
    for (int j = 0; j < rings; ++j)
        JoinRings(m, j * (segments + 1), (j + 1) * (segments + 1), segments);
    m.MarkModified();
    return m;
}

Mesh Capsule(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    // A height below twice the radius gives 0 here, and the capsule becomes a sphere of that
    // radius instead of turning inside out.
    const float half = std::max(height * 0.5f - radius, 0.f);  // half the straight part
    const int capRings = std::max(segments / 4, 2);
    Mesh m;
    int ringCount = 0;
    // Bottom hemisphere, pole upwards to its equator, then the top hemisphere from its equator.
    for (int j = 0; j <= capRings; ++j, ++ringCount) {
        float phi = 0.5f * Mathf::PI * static_cast<float>(j) / capRings;
        float ny = -std::cos(phi);
        AddRing(m, -half + ny * radius, std::sin(phi) * radius, ny, segments, 0.25f * j / capRings);
    }
    // The equator appears twice, once at each end of the straight part, so joining consecutive
    // rings also builds the side wall. The default shape has 5 + 5 rings, with the equators at
    // -0.5 and 0.5.
    for (int j = 0; j <= capRings; ++j, ++ringCount) {
        float phi = 0.5f * Mathf::PI * (1.f + static_cast<float>(j) / capRings);
        float ny = -std::cos(phi);
        AddRing(m, half + ny * radius, std::sin(phi) * radius, ny, segments, 0.75f + 0.25f * j / capRings);
    }
    for (int j = 0; j + 1 < ringCount; ++j) JoinRings(m, j * (segments + 1), (j + 1) * (segments + 1), segments);
    m.MarkModified();
    return m;
}

Mesh Cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    Mesh m;
    const float h = height * 0.5f;
    AddRing(m, -h, radius, 0, segments, 0);
    AddRing(m, h, radius, 0, segments, 1);
    // The second ring starts right after the segments + 1 vertices of the first, so the rings must
    // be added first, before the caps.
    JoinRings(m, 0, segments + 1, segments);
    AddCap(m, h, radius, true, segments);
    AddCap(m, -h, radius, false, segments);
    m.MarkModified();
    return m;
}

Mesh Plane(Vector2 size) {
    Mesh m;
    const float hx = size.x * 0.5f, hz = size.y * 0.5f;
    // The corners run clockwise seen from above, so the face shows upwards only. The y of the size
    // becomes the extent along Z.
    AddVertex(m, {-hx, 0, -hz}, Vector3::up(), {0, 0});
    AddVertex(m, {-hx, 0, hz}, Vector3::up(), {0, 1});
    AddVertex(m, {hx, 0, hz}, Vector3::up(), {1, 1});
    AddVertex(m, {hx, 0, -hz}, Vector3::up(), {1, 0});
    AddQuad(m, 0, 1, 2, 3);
    m.MarkModified();
    return m;
}

Mesh Merge(std::span<const MeshPart> parts) {
    Mesh out;
    for (const MeshPart& part : parts) {
        // A part without a mesh is skipped, so callers may leave gaps in the list.
        if (!part.mesh) continue;
        const Mesh& src = *part.mesh;
        const Matrix4x4 m = Matrix4x4::TRS(part.position, part.rotation, part.scale);
        // Normals follow the inverse transpose so that non-uniform scale keeps them perpendicular.
        const Matrix4x4 normalMatrix = m.Inverse().Transposed();
        // A mirroring scale turns the winding inside out; swap two indices to keep faces outward.
        const bool mirrored = part.scale.x * part.scale.y * part.scale.z < 0;
        // Indices of a part count from its own first vertex. If 24 vertices are already merged,
        // its index 0 must become 24.
        const std::uint32_t base = static_cast<std::uint32_t>(out.vertices.size());
        for (std::size_t i = 0; i < src.vertices.size(); ++i) {
            out.vertices.push_back(m.MultiplyPoint3x4(src.vertices[i]));
            // Source arrays may be shorter than the vertices if MarkModified() has not run on
            // them, hence the defaults here and for uv and colours.
            Vector3 n = i < src.normals.size() ? src.normals[i] : Vector3::up();
            out.normals.push_back(normalMatrix.MultiplyVector(n).normalized());
            out.uv.push_back(i < src.uv.size() ? src.uv[i] : Vector2{});
            Color c = i < src.colors.size() ? src.colors[i] : Color::white();
            out.colors.push_back({c.r * part.color.r, c.g * part.color.g, c.b * part.color.b, c.a * part.color.a});
        }
        // One or two left-over indices at the end are dropped.
        for (std::size_t t = 0; t + 2 < src.triangles.size(); t += 3) {
            std::uint32_t a = src.triangles[t], b = src.triangles[t + 1], c = src.triangles[t + 2];
            if (mirrored) std::swap(b, c);
            out.triangles.insert(out.triangles.end(), {base + a, base + b, base + c});
        }
    }
    out.MarkModified();
    return out;
}

namespace {
struct SharedPrimitives {
    std::shared_ptr<Mesh> meshes[5];
};
}  // namespace

std::shared_ptr<Mesh> Shared(Primitive primitive) {
    // The enum value is the array index, so a new primitive needs a larger array as well as a case
    // below.
    auto& slot = Peer::Current().Statics<SharedPrimitives>().meshes[static_cast<int>(primitive)];
    if (!slot) {
        switch (primitive) {
            case Primitive::Box: slot = std::make_shared<Mesh>(Box()); break;
            case Primitive::Sphere: slot = std::make_shared<Mesh>(Sphere()); break;
            case Primitive::Capsule: slot = std::make_shared<Mesh>(Capsule()); break;
            case Primitive::Cylinder: slot = std::make_shared<Mesh>(Cylinder()); break;
            case Primitive::Plane: slot = std::make_shared<Mesh>(Plane()); break;
        }
    }
    // Callers get the same mesh object, so editing its vertices changes every object that uses it.
    return slot;
}

}  // namespace MeshBuilder
}  // namespace Korvane::Engine
