#pragma once
// Internal: the Detour objects behind NavMesh and the crowd. Included only by engine/nav sources.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <vector>

#include "engine/nav/NavMeshBuildSettings.h"

namespace Korvane::Engine {

struct NavMeshImpl {
    ~NavMeshImpl();
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    std::vector<unsigned char> data;  // the serialised tile, as cached
    std::uint64_t contentHash = 0;
    NavMeshBuildSettings settings;
    int polygons = 0;
};

struct CrowdImpl {
    ~CrowdImpl() { dtFreeCrowd(crowd); }
    dtCrowd* crowd = nullptr;
};

// Where agents and destinations may be snapped onto the mesh from, metres (half extents).
inline constexpr float kPlacementExtents[3] = {1.5f, 3.f, 1.5f};

}  // namespace Korvane::Engine
