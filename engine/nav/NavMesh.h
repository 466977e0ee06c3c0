#pragma once
// A navigation mesh: where agents can walk, built from triangle geometry with Recast and queried with
// Detour. Building a large map takes a while, so a map's mesh is kept in a cache file beside a hash of the
// geometry and settings it came from; a changed map is rebuilt.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/nav/NavMeshBuildSettings.h"

namespace Korvane::Engine {

class Scene;

// Triangles in world space; a face is walkable ground when Cross(b − a, c − a) points up.
struct NavMeshGeometry {
    std::string name;  // named in error messages (the map, or the object the triangles came from)
    std::vector<Vector3> vertices;
    std::vector<int> indices;  // three a triangle

    // Every active, solid collider of the scene that no simulated body moves.
    static NavMeshGeometry FromScene(const Scene& scene, std::string name);
    // Empty when usable; otherwise why not.
    std::string Validate() const;
    std::uint64_t ContentHash(const NavMeshBuildSettings& settings) const;
};

struct NavMeshImpl;

class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Null (with a logged error naming the geometry) when the input is refused or the build fails.
    static std::unique_ptr<NavMesh> Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings);
    // Loads the cached mesh when the cache was made from this very geometry and settings; otherwise builds
    // and rewrites the cache. `rebuilt`, when given, tells which happened.
    static std::unique_ptr<NavMesh> LoadOrBuild(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings,
                                                const std::filesystem::path& cacheFile, bool* rebuilt = nullptr);

    // The nearest point on the mesh within `maxDistance` (metres, per axis) of `position`.
    bool SamplePosition(Vector3 position, Vector3& onMesh, float maxDistance) const;
    // The corners of the shortest path from one point to another, both snapped onto the mesh.
    bool CalculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) const;

    int polygonCount() const;
    std::uint64_t contentHash() const;
    const NavMeshBuildSettings& settings() const;
    NavMeshImpl& impl() { return *impl_; }

private:
    explicit NavMesh(std::unique_ptr<NavMeshImpl> impl);
    std::unique_ptr<NavMeshImpl> impl_;
};

}  // namespace Korvane::Engine
