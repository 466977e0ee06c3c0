// Crowd update cost and navigation-mesh build time of our layer beside the raw Recast/Detour calls.
#include <DetourCrowd.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/BenchReport.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/nav/internal/DetourMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

using namespace Korvane::Engine;
using Korvane::Bench::Comparison;
using Korvane::Bench::Report;
using Korvane::Bench::SecondsOf;

namespace {

// A 100 m × 100 m level: a floor and 150 crates and walls.
void BuildLevel() {
    // The fixed seed gives every call the same crates, so all timings see one layout. Centres stay
    // within 45 m and half sizes within 3 m, so a crate reaches 48 m at most and stays inside the
    // floor's 50 m edge.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-45, 45), dim(1, 6);
    SceneObject* floor = SceneObject::Create("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    for (int i = 0; i < 150; ++i) {
        SceneObject* o = SceneObject::Create("Crate");
        o->transform().SetPosition({pos(rng), 1, pos(rng)});
        o->AddComponent<BoxCollider>()->SetSize({dim(rng), 2, dim(rng)});
    }
}

// The same pipeline our build runs, written directly against Recast and Detour.
double RawBuildSeconds(const NavMeshGeometry& g, const NavMeshBuildSettings& s) {
    return SecondsOf([&] {
        // False turns off Recast's logging and timers, which would otherwise count in the measured
        // time.
        rcContext ctx(false);
        const auto* verts = reinterpret_cast<const float*>(g.vertices.data());
        const int nv = int(g.vertices.size()), nt = int(g.indices.size() / 3);
        rcConfig cfg{};
        cfg.cs = s.cellSize;
        cfg.ch = s.cellHeight;
        cfg.walkableSlopeAngle = s.agentMaxSlope;
        // Recast wants these in whole cells. Height and radius round up and climb rounds down, so
        // rounding errs toward less walkable ground: a 2 m height over 0.3 m cells gives 7, a 0.5
        // m climb gives 1.
        cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
        cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
        cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
        cfg.maxEdgeLen = int(s.edgeMaxLength / cfg.cs);
        cfg.maxSimplificationError = s.edgeMaxError;
        // Region sizes are side lengths in cells and Recast takes areas, so a size of 8 becomes 64
        // cells.
        cfg.minRegionArea = int(s.regionMinSize * s.regionMinSize);
        cfg.mergeRegionArea = int(s.regionMergeSize * s.regionMergeSize);
        cfg.maxVertsPerPoly = 6;
        cfg.detailSampleDist = cfg.cs * s.detailSampleDistance;
        cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
        rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcHeightfield* solid = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        // Zero is Recast's unwalkable area. The marking call only writes to triangles within the
        // slope limit, so steep ones keep this value.
        std::vector<unsigned char> areas(std::size_t(nt), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, g.indices.data(), nt, areas.data());
        rcRasterizeTriangles(&ctx, verts, nv, g.indices.data(), areas.data(), nt, *solid, cfg.walkableClimb);
        // This filter can make spans walkable again, so it runs before the ledge and headroom
        // filters, whose results it could otherwise override.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
        rcFreeHeightField(solid);
        // Erosion comes before the regions so that their borders already keep the agent's radius
        // from walls; the region step then needs the distance field.
        rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
        // Recast leaves polygon flags at zero, and Detour's default filter passes only polygons
        // with some flag set.
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;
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
        params.walkableHeight = s.agentHeight;
        params.walkableRadius = s.agentRadius;
        params.walkableClimb = s.agentMaxClimb;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        dtCreateNavMeshData(&params, &data, &size);
        dtNavMesh* mesh = dtAllocNavMesh();
        // The flag hands data to the mesh, so dtFreeNavMesh releases it too. The tile data holds
        // its own copies, which is why the Recast meshes can be freed separately.
        mesh->init(data, size, DT_TILE_FREE_DATA);
        dtFreeNavMesh(mesh);
        rcFreePolyMeshDetail(dmesh);
        rcFreePolyMesh(pmesh);
        rcFreeContourSet(cset);
        rcFreeCompactHeightfield(chf);
    });
}

}  // namespace

int main() {
    Log::SetConsoleLevel(LogLevel::Warning);
    Peer peer;
    peer.AddSystem(std::make_unique<PhysicsWorld>());
    PeerScope scope(peer);
    BuildLevel();
    NavMeshBuildSettings settings;

    // Build time: ours gathers the scene's colliders too.
    std::unique_ptr<NavMesh> mesh;
    const double oursBuild = SecondsOf([&] {
        mesh = NavMesh::Build(NavMeshGeometry::FromScene(peer.scene(), "Bench"), settings);
    });
    // Gathered again outside the timers, so the raw figure covers Recast and Detour alone.
    const NavMeshGeometry geometry = NavMeshGeometry::FromScene(peer.scene(), "Bench");
    const double rawBuild = RawBuildSeconds(geometry, settings);
    Report("nav.build_ms_100m_level", oursBuild * 1000, "ms", Comparison{"recast.pipeline", rawBuild * 1000});

    // Crowd update cost.
    for (int count : {10, 50, 200}) {
        Peer run;
        run.AddSystem(std::make_unique<PhysicsWorld>());
        run.AddSystem(std::make_unique<NavigationSystem>());
        PeerScope runScope(run);
        BuildLevel();
        NavMeshBuildSettings s;
        s.maxAgents = 256;
        auto runMesh = NavMesh::Build(NavMeshGeometry::FromScene(run.scene(), "Bench"), s);
        // Taken before the move below empties runMesh. Both crowds then walk the same Detour mesh.
        dtNavMesh* rawNav = runMesh->impl().mesh;
        NavigationSystem& nav = NavigationSystem::Of(run);
        nav.SetNavMesh(std::move(runMesh));

        dtCrowd* raw = dtAllocCrowd();
        // Room for 256 agents, as in our settings, covers the largest round of 200. The 2 is the
        // largest agent radius the crowd must handle.
        raw->init(256, 2, rawNav);
        // Agents below use avoidance set 0, since p is zero-filled, so copying that set makes both
        // crowds steer with the same sampling.
        raw->setObstacleAvoidanceParams(0, nav.crowd()->crowd->getObstacleAvoidanceParams(0));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(-45, 45);
        const dtNavMeshQuery* query = raw->getNavMeshQuery();
        for (int i = 0; i < count; ++i) {
            SceneObject* o = SceneObject::Create("Agent");
            Vector3 at{pos(rng), 0, pos(rng)}, to{pos(rng), 0, pos(rng)};
            // A random point may have no mesh near it, so each is redrawn until SamplePosition
            // accepts it. Both crowds get the resulting start and goal.
            Vector3 start, goal;
            while (!nav.navMesh()->SamplePosition(at, start, 1)) at = {pos(rng), 0, pos(rng)};
            while (!nav.navMesh()->SamplePosition(to, goal, 1)) to = {pos(rng), 0, pos(rng)};
            o->transform().SetPosition(start);
            auto* agent = o->AddComponent<NavMeshAgent>();
            agent->SetDestination(goal);

            dtCrowdAgentParams p{};
            p.radius = agent->radius();
            p.height = agent->height();
            p.maxSpeed = agent->speed();
            p.maxAcceleration = agent->acceleration();
            // Ranges grow with the agent: a radius of 0.5 gives 6 for neighbours and walls and 15
            // for path shortcuts.
            p.collisionQueryRange = p.radius * 12;
            p.pathOptimizationRange = p.radius * 30;
            p.separationWeight = 2;
            p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                            DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
            const int idx = raw->addAgent(&start.x, &p);
            // A move request needs a polygon as well as a point, so the goal is first matched to
            // one with the filter this crowd's agents use.
            dtPolyRef ref = 0;
            float nearest[3];
            const_cast<dtNavMeshQuery*>(query)->findNearestPoly(&goal.x, kPlacementExtents, raw->getFilter(0), &ref, nearest);
            raw->requestMoveTarget(idx, ref, nearest);
        }
        // 300 steps of 1/30 s simulate ten seconds. Dividing by the count gives the mean per
        // update, so 0.6 s in total reports as 2 ms.
        constexpr int kUpdates = 300;
        const float dt = 1.f / 30;
        const double ours = SecondsOf([&] {
            for (int i = 0; i < kUpdates; ++i) nav.Tick(dt);
        });
        const double rawSeconds = SecondsOf([&] {
            for (int i = 0; i < kUpdates; ++i) raw->update(dt, nullptr);
        });
        // Must go while the mesh still exists; run, which holds it through nav, is destroyed at
        // the end of the round.
        dtFreeCrowd(raw);
        Report("nav.crowd_update_ms_" + std::to_string(count) + "_agents", ours / kUpdates * 1000, "ms",
               Comparison{"detour.dtCrowd.update", rawSeconds / kUpdates * 1000});
    }
    return 0;
}
