// A navigation mesh over Recast/Detour: built from a scene's static geometry (or loaded from its cache file)
// and queried for paths and nearest points.
//
// Sections: Settings, Geometry (gathered from the scene's colliders), Building (and the cache), Queries.
#include "engine/nav/NavMesh.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/nav/internal/DetourMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace Korvane::Engine {

namespace {

// Stored in the header and also mixed into ContentHash. Raise it when the build steps or the file
// layout change, since neither shows up in the geometry or the settings and old files would still
// match.
constexpr std::uint32_t kCacheVersion = 1;
// Four bytes with no terminator, so it is compared with memcmp and copied with memcpy, not with
// string functions.
constexpr char kCacheMagic[4] = {'K', 'V', 'N', 'M'};
constexpr int kMaxGridSide = 4096;  // cells; a larger map needs a larger cell size
// Sizes both stack buffers in CalculatePath. A route through more polygons than this does not
// reach its end polygon and counts as no path.
constexpr int kMaxPathPolys = 256;

// Written and read as raw bytes, so field order and sizes are the file format; any change needs a
// new kCacheVersion. contentHash covers what the mesh was built from, dataHash the tile bytes that
// follow the header.
struct CacheHeader {
    char magic[4];
    std::uint32_t version;
    std::uint64_t contentHash;
    std::uint64_t dataSize;
    std::uint64_t dataHash;
};

// Running hash in the FNV manner: each byte is xored in, then the state is multiplied. The state
// carries over between calls, so the order of calls is part of the result. The constants are part
// of the cache format too; changing them makes existing files mismatch.
struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // Hashes the object's memory, so T must be a plain value without padding or pointers, or equal
    // values could hash differently.
    template <class T>
    void Value(const T& v) {
        Bytes(&v, sizeof v);
    }
};

std::uint64_t HashBytes(const std::vector<unsigned char>& data) {
    Fnv f;
    f.Bytes(data.data(), data.size());
    return f.h;
}

// Recast's own messages go to our log.
class BuildContext : public rcContext {
public:
    // Passing true switches the context's logging on; without it Recast would not call doLog.
    explicit BuildContext(std::string prefix) : rcContext(true), prefix_(std::move(prefix)) {}

protected:
    // Progress and warning messages are dropped and errors alone are passed on. The length is
    // clamped at 0 because a negative one would become a huge size_t.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR) Log::Error(prefix_ + "Recast: " + std::string(msg, std::size_t(std::max(0, len))));
    }

private:
    std::string prefix_;
};

// The free function is a template argument, so the pointers below carry no extra state, and every
// early return in Build releases what Recast allocated.
template <class T, void (*Free)(T*)>
struct RcDeleter {
    void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, RcDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactHeightfield = std::unique_ptr<rcCompactHeightfield, RcDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContourSet = std::unique_ptr<rcContourSet, RcDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, RcDeleter<rcPolyMesh, rcFreePolyMesh>>;
using PolyMeshDetail = std::unique_ptr<rcPolyMeshDetail, RcDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Both ends are inclusive; NaN and infinities fail.
bool InRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Makes a NavMeshImpl over a Detour tile; the bytes are copied.
std::unique_ptr<NavMeshImpl> Open(const std::vector<unsigned char>& data, const std::string& prefix) {
    auto impl = std::make_unique<NavMeshImpl>();
    // Detour writes links into the tile it is given, so this untouched copy is kept for
    // LoadOrBuild to hash and write to the cache.
    impl->data = data;
    // Must come from dtAlloc: DT_TILE_FREE_DATA below makes the mesh the owner, and it releases
    // the tile with dtFree.
    auto* tile = static_cast<unsigned char*>(dtAlloc(int(data.size()), DT_ALLOC_PERM));
    if (!tile) return nullptr;
    std::memcpy(tile, data.data(), data.size());
    impl->mesh = dtAllocNavMesh();
    if (!impl->mesh || dtStatusFailed(impl->mesh->init(tile, int(data.size()), DT_TILE_FREE_DATA))) {
        if (impl->mesh) dtFreeNavMesh(impl->mesh);
        else dtFree(tile);
        // The NavMeshImpl destructor frees mesh as well, so the pointer is cleared to avoid
        // freeing it twice.
        impl->mesh = nullptr;
        Log::Error(prefix + "Navigation mesh data was refused by Detour.");
        return nullptr;
    }
    impl->query = dtAllocNavMeshQuery();
    // 2048 is the number of search nodes. A search that runs out of them ends with a partial path,
    // which CalculatePath rejects. On failure here, destroying impl frees the mesh and its tile.
    if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh, 2048))) {
        Log::Error(prefix + "Navigation mesh query could not be set up.");
        return nullptr;
    }
    // The cast picks the public const overload of getTile. The mesh is made from a single tile, so
    // tile 0 holds every polygon.
    const dtMeshTile* t = static_cast<const dtNavMesh*>(impl->mesh)->getTile(0);
    impl->polygons = t && t->header ? t->header->polyCount : 0;
    return impl;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Settings

std::string NavMeshBuildSettings::Validate() const {
    // Returns the first problem found, or an empty string when all is well. cellHeight has to be
    // checked before agentHeight, whose lower limit is computed from it.
    if (!InRange(cellSize, 0.01f, 10)) return "cellSize must be between 0.01 and 10";
    if (!InRange(cellHeight, 0.01f, 10)) return "cellHeight must be between 0.01 and 10";
    // Recast needs at least three cells of headroom: with cellHeight 0.2 the smallest agentHeight
    // is about 0.6.
    if (!InRange(agentHeight, cellHeight * 3, 100)) return "agentHeight must be at least three cell heights";
    if (!InRange(agentRadius, 0, 50)) return "agentRadius must be between 0 and 50";
    if (!InRange(agentMaxClimb, 0, 50)) return "agentMaxClimb must be between 0 and 50";
    if (!InRange(agentMaxSlope, 0, 90)) return "agentMaxSlope must be between 0 and 90";
    if (!InRange(regionMinSize, 0, 1000) || !InRange(regionMergeSize, 0, 1000)) return "region sizes must be between 0 and 1000";
    if (!InRange(edgeMaxLength, 0, 1000)) return "edgeMaxLength must be between 0 and 1000";
    if (!InRange(edgeMaxError, 0.1f, 100)) return "edgeMaxError must be between 0.1 and 100";
    if (!InRange(detailSampleDistance, 0, 100) || !InRange(detailSampleMaxError, 0, 100))
        return "detail sampling values must be between 0 and 100";
    if (maxAgents < 1 || maxAgents > 1024) return "maxAgents must be between 1 and 1024";
    return {};
}

// All or nothing: changes are collected in a copy that replaces *this after everything has passed,
// so a bad file leaves the old settings in place. Missing keys keep their current value and
// unknown keys are ignored.
bool NavMeshBuildSettings::ReadJson(const nlohmann::json& json, std::string& error) {
    if (!json.is_object()) {
        error = "navigation settings must be an object";
        return false;
    }
    NavMeshBuildSettings next = *this;
    // Pairs each JSON key with a member pointer so one loop can read them. A new float setting
    // needs an entry here, a range in Validate and, if it affects the build, a place in
    // ContentHash.
    const std::pair<const char*, float NavMeshBuildSettings::*> floats[] = {
        {"cellSize", &NavMeshBuildSettings::cellSize},
        {"cellHeight", &NavMeshBuildSettings::cellHeight},
        {"agentHeight", &NavMeshBuildSettings::agentHeight},
        {"agentRadius", &NavMeshBuildSettings::agentRadius},
        {"agentMaxClimb", &NavMeshBuildSettings::agentMaxClimb},
        {"agentMaxSlope", &NavMeshBuildSettings::agentMaxSlope},
        {"regionMinSize", &NavMeshBuildSettings::regionMinSize},
        {"regionMergeSize", &NavMeshBuildSettings::regionMergeSize},
        {"edgeMaxLength", &NavMeshBuildSettings::edgeMaxLength},
        {"edgeMaxError", &NavMeshBuildSettings::edgeMaxError},
        {"detailSampleDistance", &NavMeshBuildSettings::detailSampleDistance},
        {"detailSampleMaxError", &NavMeshBuildSettings::detailSampleMaxError},
    };
    for (const auto& [key, field] : floats) {
        auto it = json.find(key);
        if (it == json.end()) continue;
        if (!it->is_number()) {
            error = std::string(key) + " must be a number";
            return false;
        }
        next.*field = it->get<float>();
    }
    if (auto it = json.find("maxAgents"); it != json.end()) {
        // Stricter than the floats: 8.0 is refused here, while an integer is fine for a float
        // setting.
        if (!it->is_number_integer()) {
            error = "maxAgents must be an integer";
            return false;
        }
        next.maxAgents = it->get<int>();
    }
    // Checked once at the end because limits depend on each other; agentHeight and cellHeight may
    // be changed together even if one alone would be out of range.
    if (std::string why = next.Validate(); !why.empty()) {
        error = why;
        return false;
    }
    *this = next;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Geometry

NavMeshGeometry NavMeshGeometry::FromScene(const Scene& scene, std::string name) {
    NavMeshGeometry g;
    g.name = std::move(name);
    for (const auto& object : scene.objects()) {
        if (object->destroyPending() || !object->activeInHierarchy()) continue;
        for (Collider* c : object->GetComponents<Collider>()) {
            // Keeps solid, static colliders: triggers do not block anyone, and a collider with a
            // rigidbody may move after the mesh is built.
            if (!c->inWorld() || c->isTrigger() || c->attachedRigidbody()) continue;
            // Every collider adds to the same two arrays, so the order of objects and components
            // affects ContentHash; reordering a scene can cause a rebuild.
            c->AppendTriangles(g.vertices, g.indices);
        }
    }
    return g;
}

// Returns an empty string when the geometry can be built, otherwise a clause that the callers put
// after "refused: ".
std::string NavMeshGeometry::Validate() const {
    if (indices.size() < 3) return "it has no triangles";
    if (indices.size() % 3 != 0) return "its index count is not a multiple of three";
    for (const Vector3& v : vertices)
        if (!v.IsFinite()) return "it has a vertex that is not finite";
    // Recast looks vertices up by index without checking, so a bad index has to be stopped here.
    for (int i : indices)
        if (i < 0 || i >= int(vertices.size())) return "it has an index outside its vertices";
    return {};
}

// Key that decides whether a cache file still fits. It covers the settings that shape the mesh;
// maxAgents and the geometry's name are left out, so changing those keeps the cache valid.
std::uint64_t NavMeshGeometry::ContentHash(const NavMeshBuildSettings& s) const {
    Fnv f;
    f.Value(kCacheVersion);
    for (float v : {s.cellSize, s.cellHeight, s.agentHeight, s.agentRadius, s.agentMaxClimb, s.agentMaxSlope,
                    s.regionMinSize, s.regionMergeSize, s.edgeMaxLength, s.edgeMaxError, s.detailSampleDistance,
                    s.detailSampleMaxError})
        f.Value(v);
    // Each count goes in before its bytes, so data cannot move from one array to the other and
    // still give the same hash input.
    f.Value(std::uint64_t(vertices.size()));
    f.Bytes(vertices.data(), vertices.size() * sizeof(Vector3));
    f.Value(std::uint64_t(indices.size()));
    f.Bytes(indices.data(), indices.size() * sizeof(int));
    return f.h;
}

// ---------------------------------------------------------------------------------------------------------
// Building

NavMeshImpl::~NavMeshImpl() {
    // The query keeps a pointer to the mesh, so it goes first. Both functions accept null, which
    // lets Open drop a half-made object.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
}

NavMesh::NavMesh(std::unique_ptr<NavMeshImpl> impl) : impl_(std::move(impl)) {}
NavMesh::~NavMesh() = default;

// Runs the Recast steps from triangles to voxels, regions, contours and polygons, then packs the
// result as one Detour tile. Each failure is logged with the geometry's name and returns null.
std::unique_ptr<NavMesh> NavMesh::Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& s) {
    const std::string prefix = "[" + geometry.name + "] ";
    if (std::string why = geometry.Validate(); !why.empty()) {
        Log::Error(prefix + "Navigation mesh build refused: " + why + ".");
        return nullptr;
    }
    if (std::string why = s.Validate(); !why.empty()) {
        Log::Error(prefix + "Navigation mesh build refused: " + why + ".");
        return nullptr;
    }
    BuildContext ctx(prefix);
    const auto* verts = reinterpret_cast<const float*>(geometry.vertices.data());
    const int nv = int(geometry.vertices.size());
    const int nt = int(geometry.indices.size() / 3);

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Lengths become whole cells, rounded against the agent: height and radius up, climb down.
    // With cells of 0.3, height 2 becomes 7, radius 0.5 becomes 2 and climb 0.4 becomes 1, so
    // paths are not offered where the agent would not fit.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    // In cells: 12 units at cell size 0.25 give 48. Zero turns the splitting of long edges off.
    cfg.maxEdgeLen = int(s.edgeMaxLength / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The setting is the side of a square in cells while Recast wants an area, so 8 becomes 64.
    cfg.minRegionArea = int(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = int(s.regionMergeSize * s.regionMergeSize);
    // Six is the most vertices per polygon that Detour accepts; dtCreateNavMeshData fails above
    // it.
    cfg.maxVertsPerPoly = 6;
    // The setting counts cells and Recast wants world units: 6 at cell size 0.3 gives 1.8. Below
    // 0.9 it becomes 0, which turns height sampling off.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Checked before the heightfield is allocated, since memory grows with width times height. At
    // cell size 0.25 the limit is 1024 units a side. A side of 0 comes from geometry with almost
    // no extent along x or z, such as a lone wall.
    if (cfg.width > kMaxGridSide || cfg.height > kMaxGridSide || cfg.width <= 0 || cfg.height <= 0) {
        Log::Error(prefix + "Navigation mesh build refused: the level is " + std::to_string(cfg.width) + " x " +
                   std::to_string(cfg.height) + " cells; use a larger cell size.");
        return nullptr;
    }

    Heightfield solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        Log::Error(prefix + "Navigation mesh build failed: no memory for the heightfield.");
        return nullptr;
    }
    // Starts as 0, meaning not walkable; the next call marks just the triangles within the slope
    // limit.
    std::vector<unsigned char> areas(std::size_t(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, geometry.indices.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nv, geometry.indices.data(), areas.data(), nt, *solid, cfg.walkableClimb)) {
        Log::Error(prefix + "Navigation mesh build failed while rasterising.");
        return nullptr;
    }
    // The order matters: this filter makes low obstacles walkable again, while the next two take
    // away ledges and spots with too little headroom. Run last, it could undo their work.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    CompactHeightfield chf(rcAllocCompactHeightfield());
    // The || chain runs these in order. Erosion comes before the regions so they already keep the
    // agent's radius from walls, and rcBuildRegions needs the distance field. The border size is 0
    // because there are no neighbouring tiles.
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
        Log::Error(prefix + "Navigation mesh build failed while building regions.");
        return nullptr;
    }
    // The later steps read the compact heightfield, so the large voxel grid can go before more
    // memory is needed.
    solid.reset();
    ContourSet cset(rcAllocContourSet());
    PolyMesh pmesh(rcAllocPolyMesh());
    PolyMeshDetail dmesh(rcAllocPolyMeshDetail());
    if (!cset || !pmesh || !dmesh ||
        !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) ||
        !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        Log::Error(prefix + "Navigation mesh build failed while building polygons.");
        return nullptr;
    }
    // Happens without any Recast error, for example when all ground is too steep or erosion
    // removes every strip.
    if (pmesh->npolys == 0) {
        Log::Error(prefix + "Navigation mesh build found no walkable ground.");
        return nullptr;
    }
    // Detour's query filter skips polygons whose flags are 0, so without this step no query would
    // find anything.
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the cell counts of the same name in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* navData = nullptr;
    int navDataSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navDataSize)) {
        Log::Error(prefix + "Navigation mesh build failed: the level has too many polygons for one tile.");
        return nullptr;
    }
    // Copied so that Detour's buffer can be released at once with dtFree; Open allocates its own
    // tile from the copy.
    std::vector<unsigned char> data(navData, navData + navDataSize);
    dtFree(navData);
    auto impl = Open(data, prefix);
    if (!impl) return nullptr;
    impl->contentHash = geometry.ContentHash(s);
    impl->settings = s;
    return std::unique_ptr<NavMesh>(new NavMesh(std::move(impl)));
}

// Returns the cached mesh when it matches the geometry and settings, otherwise builds one and
// tries to store it. Trouble with the cache file costs a warning, not the mesh; null means that
// validation or the build failed.
std::unique_ptr<NavMesh> NavMesh::LoadOrBuild(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings,
                                              const std::filesystem::path& cacheFile, bool* rebuilt) {
    const std::string prefix = "[" + geometry.name + "] ";
    // Set up front so that each path except a cache hit reports true, including the failing ones.
    if (rebuilt) *rebuilt = true;
    if (std::string why = geometry.Validate(); !why.empty()) {
        Log::Error(prefix + "Navigation mesh build refused: " + why + ".");
        return nullptr;
    }
    const std::uint64_t hash = geometry.ContentHash(settings);
    {
        // The braces close the file before it is replaced further down; Windows may refuse to
        // rename over an open file.
        std::ifstream in(cacheFile, std::ios::binary);
        CacheHeader header{};
        // A missing file, another version or another content hash leads to a quiet rebuild. The
        // size limit is tested before the vector is allocated, so a corrupt header cannot ask for
        // a gigabyte or more, and the size fits the int that Open casts it to.
        if (in && in.read(reinterpret_cast<char*>(&header), sizeof header) &&
            std::memcmp(header.magic, kCacheMagic, 4) == 0 && header.version == kCacheVersion &&
            header.contentHash == hash && header.dataSize > 0 && header.dataSize < (1ull << 30)) {
            std::vector<unsigned char> data(header.dataSize);
            // The peek must hit the end of the file, so extra bytes count as damage just like a
            // short read or a wrong hash.
            if (in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size())) &&
                in.peek() == std::char_traits<char>::eof() && HashBytes(data) == header.dataHash) {
                if (auto impl = Open(data, prefix)) {
                    impl->contentHash = hash;
                    impl->settings = settings;
                    if (rebuilt) *rebuilt = false;
                    return std::unique_ptr<NavMesh>(new NavMesh(std::move(impl)));
                }
            }
            // Reached when the header matched but the data did not, or when Open refused it.
            Log::Warning(prefix + "Navigation mesh cache " + cacheFile.string() + " is damaged; rebuilding it.");
        }
    }
    auto mesh = Build(geometry, settings);
    if (!mesh) return nullptr;

    // Written beside the target and renamed over it, so a crash never leaves half a file.
    const std::vector<unsigned char>& data = mesh->impl().data;
    CacheHeader header{};
    std::memcpy(header.magic, kCacheMagic, 4);
    header.version = kCacheVersion;
    header.contentHash = hash;
    header.dataSize = data.size();
    header.dataHash = HashBytes(data);
    std::error_code ec;
    // The error is not looked at here: if the directory is missing, the write below fails and is
    // reported there. rename resets ec.
    if (cacheFile.has_parent_path()) std::filesystem::create_directories(cacheFile.parent_path(), ec);
    std::filesystem::path temp = cacheFile;
    // Appends to the file name, so mesh.bin becomes mesh.bin.tmp. Staying in the same directory
    // lets the rename be a plain replacement.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        // Flushed explicitly so that a full disk is noticed before the rename, leaving the earlier
        // cache file in place.
        if (!out.flush()) {
            Log::Warning(prefix + "Navigation mesh cache " + cacheFile.string() + " could not be written.");
            return mesh;
        }
    }
    std::filesystem::rename(temp, cacheFile, ec);
    if (ec) {
        Log::Warning(prefix + "Navigation mesh cache " + cacheFile.string() + " could not be written: " + ec.message());
        std::filesystem::remove(temp, ec);
    }
    return mesh;
}

// ---------------------------------------------------------------------------------------------------------
// Queries

bool NavMesh::SamplePosition(Vector3 position, Vector3& onMesh, float maxDistance) const {
    // Written as !(maxDistance > 0) so that NaN is refused too.
    if (!position.IsFinite() || !(maxDistance > 0) || !std::isfinite(maxDistance)) return false;
    // Half sizes of a box around the position: a maxDistance of 2 searches a box 4 units wide on
    // each axis.
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success even when the box holds no polygon and leaves ref at 0, hence the
    // second test. onMesh is not touched on failure.
    if (dtStatusFailed(impl_->query->findNearestPoly(&position.x, extents, &impl_->filter, &ref, nearest)) || !ref)
        return false;
    onMesh = {nearest[0], nearest[1], nearest[2]};
    return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls it tight into
// corner points. The corners therefore begin at the snapped start, which can differ from `from`.
bool NavMesh::CalculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) const {
    // Cleared before any check, so a false result leaves no corners of an earlier path behind.
    corners.clear();
    if (!from.IsFinite() || !to.IsFinite()) return false;
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(impl_->query->findNearestPoly(&from.x, kPlacementExtents, &impl_->filter, &startRef, start)) ||
        dtStatusFailed(impl_->query->findNearestPoly(&to.x, kPlacementExtents, &impl_->filter, &endRef, end)) ||
        !startRef || !endRef)
        return false;
    dtPolyRef path[kMaxPathPolys];
    int pathCount = 0;
    // When the goal cannot be reached, findPath still succeeds with a path to the closest polygon
    // it found. Comparing the last polygon with endRef turns such a partial path into a failure.
    if (dtStatusFailed(impl_->query->findPath(startRef, endRef, start, end, &impl_->filter, path, &pathCount, kMaxPathPolys)) ||
        pathCount == 0 || path[pathCount - 1] != endRef)
        return false;
    float straight[kMaxPathPolys * 3];
    int count = 0;
    if (dtStatusFailed(impl_->query->findStraightPath(start, end, path, pathCount, straight, nullptr, nullptr, &count,
                                                      kMaxPathPolys)))
        return false;
    // straight holds x, y, z triples, so corner i starts at i * 3. Two different points in one
    // polygon give just those two corners.
    for (int i = 0; i < count; ++i) corners.push_back({straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]});
    return true;
}

// Counted once by Open, so this is cheap to call and is the same for built and cached meshes.
int NavMesh::polygonCount() const { return impl_->polygons; }
std::uint64_t NavMesh::contentHash() const { return impl_->contentHash; }
const NavMeshBuildSettings& NavMesh::settings() const { return impl_->settings; }

}  // namespace Korvane::Engine
