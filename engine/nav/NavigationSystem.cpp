/*
 * Keeps agents walking on a navigation mesh by way of a Detour crowd. SetNavMesh swaps the mesh,
 * makes a crowd for it and puts the registered agents in; Tick then takes in transforms moved by
 * game code, steps the crowd and writes the new positions back. An agent's crowdIndex_ is its slot
 * in the present crowd, negative while it has none, so it must be reset whenever that crowd goes.
 * agents_ holds plain pointers, so an agent has to be removed before it is destroyed.
 */
#include "engine/nav/NavigationSystem.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/internal/DetourMesh.h"

namespace Korvane::Engine {

NavigationSystem::NavigationSystem() = default;
// Agents may outlive the system, so their links to it are cut here.
NavigationSystem::~NavigationSystem() {
    for (NavMeshAgent* a : agents_) {
        a->crowdIndex_ = -1;
        a->system_ = nullptr;
    }
}

NavigationSystem& NavigationSystem::Of(Peer& peer) {
    return peer.RequireSystem<NavigationSystem>();
}

NavigationSystem& NavigationSystem::Current() { return Of(Peer::Current()); }

bool NavigationSystem::BuildFromScene(const NavMeshBuildSettings& settings, const std::filesystem::path& cacheFile,
                                      bool* rebuilt) {
    Peer& peer = Peer::Current();
    const std::string name = peer.Scenes().activeSceneName().empty() ? "scene" : peer.Scenes().activeSceneName();
    auto mesh = NavMesh::LoadOrBuild(NavMeshGeometry::FromScene(peer.scene(), name), settings, cacheFile, rebuilt);
    // A failed load or build leaves the mesh and crowd in use as they were.
    if (!mesh) return false;
    SetNavMesh(std::move(mesh));
    return true;
}

std::filesystem::path NavigationSystem::CacheFileFor(std::string_view mapName) {
    std::string file;
    for (char ch : mapName) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '_';
        file += plain ? ch : '_';
    }
    if (file.empty()) file = "_";
    return UserDataFolder() / "navmesh" / (file + ".navmesh");
}

void NavigationSystem::SetNavMesh(std::unique_ptr<NavMesh> mesh) {
    if (crowd_) {
        for (NavMeshAgent* a : agents_) {
            if (a->crowdIndex_ >= 0) crowd_->crowd->removeAgent(a->crowdIndex_);
            a->crowdIndex_ = -1;
            // Infinity equals no real position, so Tick tries this agent again even if it has not
            // moved.
            a->lastPlacementTry_ = {Mathf::Infinity, 0, 0};
        }
    }
    // The crowd refers to the mesh, so it is freed first.
    crowd_.reset();
    mesh_ = std::move(mesh);
    if (!mesh_) return;
    auto crowd = std::make_unique<CrowdImpl>();
    crowd->crowd = dtAllocCrowd();
    if (!crowd->crowd || !crowd->crowd->init(mesh_->settings().maxAgents, kMaxAgentRadius, mesh_->impl().mesh)) {
        // The mesh stays set but crowd_ stays null, so Tick does nothing and agents stay unplaced.
        Log::Error("NavigationSystem: the crowd could not be set up.");
        return;
    }
    // Avoidance quality: adaptive sampling around the desired velocity.
    dtObstacleAvoidanceParams params = *crowd->crowd->getObstacleAvoidanceParams(0);
    params.velBias = 0.5f;
    params.adaptiveDivs = 7;
    params.adaptiveRings = 2;
    params.adaptiveDepth = 3;
    crowd->crowd->setObstacleAvoidanceParams(0, &params);
    crowd_ = std::move(crowd);
    PlaceAll();
}

void NavigationSystem::PlaceAll() {
    for (NavMeshAgent* a : agents_) {
        if (a->crowdIndex_ < 0) a->Warp(a->transform().position());
    }
}

int NavigationSystem::agentCount() const {
    return int(std::count_if(agents_.begin(), agents_.end(), [](const NavMeshAgent* a) { return a->crowdIndex_ >= 0; }));
}

void NavigationSystem::Add(NavMeshAgent& agent) {
    if (std::find(agents_.begin(), agents_.end(), &agent) != agents_.end()) return;
    agents_.push_back(&agent);
    agent.system_ = this;
    // Without a crowd the agent only registers; SetNavMesh places it later.
    if (crowd_) agent.Warp(agent.transform().position());
}

void NavigationSystem::Remove(NavMeshAgent& agent) {
    std::erase(agents_, &agent);
    if (crowd_ && agent.crowdIndex_ >= 0) crowd_->crowd->removeAgent(agent.crowdIndex_);
    agent.crowdIndex_ = -1;
}

void NavigationSystem::PreUpdate() { Tick(Time::deltaTime()); }

void NavigationSystem::OnSceneUnloading() { SetNavMesh(nullptr); }

void NavigationSystem::Tick(float dt) {
    // The negated test also turns away a NaN time step.
    if (!crowd_ || !(dt > 0)) return;
    // Agents the game moved by hand are warped there; agents off the mesh try again where they now stand.
    for (std::size_t i = 0; i < agents_.size(); ++i) {
        NavMeshAgent* a = agents_[i];
        const Vector3 p = a->transform().position();
        if (a->crowdIndex_ < 0) {
            if (p != a->lastPlacementTry_) a->Warp(p);
        } else if (p != a->lastWritten_) {
            a->Warp(p);
        }
    }
    crowd_->crowd->update(dt, nullptr);
    for (NavMeshAgent* a : agents_) {
        if (a->crowdIndex_ < 0) continue;
        const dtCrowdAgent* ag = crowd_->crowd->getAgent(a->crowdIndex_);
        Transform& t = a->transform();
        Quaternion rotation = t.rotation();
        const Vector3 flat{ag->vel[0], 0, ag->vel[2]};
        // 0.01 is a squared speed: at 0.1 m/s or less the heading is kept, as so small a velocity
        // gives no steady direction. At 360 degrees per second and a 0.02 s step, the turn passed
        // is 7.2 degrees.
        if (a->angularSpeed > 0 && flat.sqrMagnitude() > 0.01f)
            rotation = Quaternion::TurnHeadingTowards(rotation, flat, a->angularSpeed * dt);
        t.SetPositionAndRotation({ag->npos[0], ag->npos[1], ag->npos[2]}, rotation);
        // Read back from the transform, so rounding there is not mistaken for a move by game code.
        a->lastWritten_ = t.position();
        if (a->hasDestination_ && !a->stopped_ && a->stoppingDistance > 0 && ag->targetState != DT_CROWDAGENT_TARGET_NONE &&
            a->remainingDistance() <= a->stoppingDistance) {
            // Clearing the target makes the agent brake and sets targetState to none, so this is
            // not repeated each tick. hasDestination_ stays true.
            crowd_->crowd->resetMoveTarget(a->crowdIndex_);
        }
    }
}

}  // namespace Korvane::Engine
