#pragma once
// How a map's navigation mesh is built: the agent it is built for and the resolution of the build.
// A map's data carries these under "navigation"; absent fields keep their defaults.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Korvane::Engine {

struct NavMeshBuildSettings {
    float cellSize = 0.2f;            ///< Horizontal voxel size, metres. [Limit: > 0]
    float cellHeight = 0.1f;          ///< Vertical voxel size, metres. [Limit: > 0]
    float agentHeight = 1.8f;         ///< Clearance an agent needs, metres. [Limit: >= cellHeight * 3]
    float agentRadius = 0.4f;         ///< Distance kept from walls, metres. [Limit: >= 0]
    float agentMaxClimb = 0.45f;      ///< Tallest step walked up, metres. [Limit: >= 0]
    float agentMaxSlope = 45;         ///< Steepest walkable ground, degrees. [Limit: 0–90]
    float regionMinSize = 8;          ///< Smallest island kept, cells (side of a square). [Limit: >= 0]
    float regionMergeSize = 20;       ///< Regions smaller than this merge into neighbours, cells. [Limit: >= 0]
    float edgeMaxLength = 12;         ///< Longest polygon edge along walls, metres. [Limit: >= 0]
    float edgeMaxError = 1.3f;        ///< How far a simplified wall may stray, cells. [Limit: >= 0.1]
    float detailSampleDistance = 6;   ///< Height detail sampling, cells; below 0.9 turns it off.
    float detailSampleMaxError = 1;   ///< Height detail error, cell heights. [Limit: >= 0]
    int maxAgents = 128;              ///< Agents the crowd holds at once. [Limit: 1–1024]

    // Empty when every value is within its limits; otherwise which one is not.
    std::string Validate() const;
    // Reads the fields present in `json` (an object). Returns false with `error` set, changing nothing,
    // when a field has the wrong type or the result is out of its limits.
    bool ReadJson(const nlohmann::json& json, std::string& error);
};

}  // namespace Korvane::Engine
