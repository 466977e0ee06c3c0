#pragma once
// The navigation of a peer's scene: its navigation mesh and the crowd that moves every NavMeshAgent on
// it. The crowd moves agents before Update each frame; an agent's transform is the crowd's to write, and
// moving it from game code warps the agent there.
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/System.h"
#include "engine/nav/NavMesh.h"

namespace Korvane::Engine {

class NavMeshAgent;
class Peer;
struct CrowdImpl;

class NavigationSystem final : public System {
public:
    static constexpr SystemSlot kSlot = SystemSlot::Navigation;
    static constexpr float kMaxAgentRadius = 2;  // metres; larger agents are given this radius

    NavigationSystem();
    ~NavigationSystem() override;

    // The peer's navigation; its set-up must have added one.
    static NavigationSystem& Of(Peer& peer);
    static NavigationSystem& Current();

    // Builds (or loads from `cacheFile`) the mesh of the current scene's static colliders and uses it.
    bool BuildFromScene(const NavMeshBuildSettings& settings, const std::filesystem::path& cacheFile,
                        bool* rebuilt = nullptr);
    // Where the mesh of a map is cached: the user's data folder, under a file name made of the map name's
    // letters, digits, '-' and '_' (anything else becomes '_').
    static std::filesystem::path CacheFileFor(std::string_view mapName);
    // Uses `mesh` (null clears it). Every enabled agent is placed on the new mesh.
    void SetNavMesh(std::unique_ptr<NavMesh> mesh);
    NavMesh* navMesh() const { return mesh_.get(); }

    // Moves the crowd by `dt` seconds; the frame loop calls it with the frame's time.
    void Tick(float dt);
    int agentCount() const;

    void PreUpdate() override;
    void OnSceneUnloading() override;

    // Agents register while enabled.
    void Add(NavMeshAgent& agent);
    void Remove(NavMeshAgent& agent);
    CrowdImpl* crowd() const { return crowd_.get(); }

private:
    void PlaceAll();
    std::unique_ptr<NavMesh> mesh_;
    std::unique_ptr<CrowdImpl> crowd_;
    std::vector<NavMeshAgent*> agents_;
};

}  // namespace Korvane::Engine
