#pragma once
// Triangle meshes and the primitives our blocky art is built from. A mesh is plain data; the renderer
// uploads it on first use and again after MarkModified().
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size on each axis, >= 0
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
};

namespace RenderInternal {
struct GpuResource;
}

class Mesh {
public:
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;    // one a vertex, unit length
    std::vector<Vector2> uv;         // one a vertex
    std::vector<Color> colors;       // one a vertex; multiplied with the material colour
    std::vector<std::uint32_t> triangles;  // three vertex indices a triangle, clockwise seen from outside

    Bounds bounds() const { return bounds_; }
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(triangles.size() / 3); }

    // Fills missing normals/uv/colours, recomputes the bounds and asks the renderer to upload again.
    void MarkModified();
    std::uint64_t version() const { return version_; }

    // The renderer's copy of this mesh on the GPU (opaque outside the renderer).
    std::shared_ptr<RenderInternal::GpuResource>& gpu() const { return gpu_; }

private:
    Bounds bounds_;
    std::uint64_t version_ = 0;
    mutable std::shared_ptr<RenderInternal::GpuResource> gpu_;
};

// One part of a merged mesh: the part's mesh, where it sits in the merged mesh, and its tint.
struct MeshPart {
    const Mesh* mesh = nullptr;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    Color color = Color::white();
};

namespace MeshBuilder {
// Every primitive is centred on the origin, white, with outward normals.
// size in metres on each axis, > 0
Mesh Box(Vector3 size = Vector3::one());
// radius in metres, > 0; segments around >= 3, rings from pole to pole >= 2
Mesh Sphere(float radius = 0.5f, int segments = 16, int rings = 8);
// along Y: radius > 0, height (tip to tip, >= 2 * radius) in metres, segments around >= 3
Mesh Capsule(float radius = 0.5f, float height = 2.f, int segments = 16);
// along Y: radius > 0, height > 0 in metres, segments around >= 3; flat caps
Mesh Cylinder(float radius = 0.5f, float height = 2.f, int segments = 16);
// A flat square in the XZ plane facing +Y; size in metres on X and Z
Mesh Plane(Vector2 size = {10, 10});
// One mesh of every part moved, rotated, scaled and tinted into place (a whole model in one draw).
Mesh Merge(std::span<const MeshPart> parts);

enum class Primitive { Box, Sphere, Capsule, Cylinder, Plane };
// The current peer's shared unit primitive (1 m box, 0.5 m radius sphere, 2 m capsule and cylinder,
// 10 m plane), built once: scale it with the transform instead of building a mesh per object.
std::shared_ptr<Mesh> Shared(Primitive primitive);
}  // namespace MeshBuilder

}  // namespace Korvane::Engine
