/*
 * Ties a scene component to an agent in the navigation system's Detour crowd. Enabling registers
 * it with the peer's system, and Warp snaps it onto the mesh and gives it a crowd index; a
 * negative index means it has no place in the crowd. Destination, stop flag and movement settings
 * are kept in the component itself, so they can be set before placement and are handed over when
 * Warp succeeds. Later changes go straight to the crowd.
 */
#include "engine/nav/NavMeshAgent.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/nav/internal/DetourMesh.h"

namespace Korvane::Engine {

namespace {

std::string Prefix(const Component& c) { return "[" + c.sceneObject().name() + "] "; }

// Snaps a point onto the mesh; false when none is near.
bool Snap(const NavMesh& mesh, Vector3 p, dtPolyRef& ref, float out[3]) {
    NavMeshImpl& impl = const_cast<NavMesh&>(mesh).impl();
    ref = 0;
    // Detour reports success even when no polygon lies within the search box, leaving ref at 0, so
    // both are checked.
    return dtStatusSucceed(impl.query->findNearestPoly(&p.x, kPlacementExtents, &impl.filter, &ref, out)) && ref;
}

}  // namespace

NavMeshAgent::~NavMeshAgent() {
    if (system_) system_->Remove(*this);
}

void NavMeshAgent::OnEnable() { NavigationSystem::Of(sceneObject().peer()).Add(*this); }

void NavMeshAgent::OnDisable() {
    if (system_) system_->Remove(*this);
    // Cleared so that the destructor does not remove the agent a second time.
    system_ = nullptr;
}

void NavMeshAgent::PushParameters() {
    if (!system_ || !system_->crowd() || crowdIndex_ < 0) return;
    // Starts from the agent's current parameters, so the separation weight and update flags set in
    // Warp survive.
    dtCrowdAgentParams p = system_->crowd()->crowd->getAgent(crowdIndex_)->params;
    p.radius = radius_;
    p.height = height_;
    p.maxSpeed = speed_;
    p.maxAcceleration = acceleration_;
    // The two ranges grow with the radius, by the same factors as in Warp: a radius of 0.5 gives 6
    // and 15. Change them in both places.
    p.collisionQueryRange = radius_ * 12;
    p.pathOptimizationRange = radius_ * 30;
    system_->crowd()->crowd->updateAgentParameters(crowdIndex_, &p);
}

void NavMeshAgent::RequestTarget() {
    if (!system_ || !system_->crowd() || crowdIndex_ < 0 || !hasDestination_ || stopped_) return;
    dtPolyRef ref;
    float point[3];
    if (!Snap(*system_->navMesh(), destination_, ref, point)) return;
    system_->crowd()->crowd->requestMoveTarget(crowdIndex_, ref, point);
}

// False does not always mean refused: before placement the target is stored as given and false is
// still returned.
bool NavMeshAgent::SetDestination(Vector3 target) {
    if (!target.IsFinite()) {
        Log::Error(Prefix(*this) + "NavMeshAgent.SetDestination refused: the destination is not finite.");
        return false;
    }
    if (!system_ || !system_->navMesh() || crowdIndex_ < 0) {
        // Remembered for when the agent is placed on a mesh.
        destination_ = target;
        hasDestination_ = true;
        return false;
    }
    dtPolyRef ref;
    float point[3];
    // With no mesh near the target, the previous destination stays in force.
    if (!Snap(*system_->navMesh(), target, ref, point)) return false;
    const Vector3 snapped{point[0], point[1], point[2]};
    // Callers may repeat the same target every frame; a snapped point within 1 cm of the old one
    // does not restart the path search unless the crowd has no target.
    const bool same = hasDestination_ && Vector3::Distance(snapped, destination_) < 0.01f;
    destination_ = snapped;
    hasDestination_ = true;
    // The point is on the mesh already: the crowd takes it as it is.
    dtCrowd* crowd = system_->crowd() ? system_->crowd()->crowd : nullptr;
    if (crowd && !stopped_ && (!same || crowd->getAgent(crowdIndex_)->targetState == DT_CROWDAGENT_TARGET_NONE))
        crowd->requestMoveTarget(crowdIndex_, ref, point);
    return true;
}

void NavMeshAgent::SetStopped(bool stopped) {
    if (stopped == stopped_) return;
    stopped_ = stopped;
    if (!system_ || !system_->crowd() || crowdIndex_ < 0) return;
    // The crowd forgets its target but destination_ stays, so resuming can request it again.
    if (stopped) system_->crowd()->crowd->resetMoveTarget(crowdIndex_);
    else RequestTarget();
}

void NavMeshAgent::SetSpeed(float v) {
    // Zero is a valid speed, whereas acceleration, radius and height must be above zero.
    if (!std::isfinite(v) || v < 0) return;
    speed_ = v;
    PushParameters();
}

void NavMeshAgent::SetAcceleration(float a) {
    if (!std::isfinite(a) || a <= 0) return;
    acceleration_ = a;
    PushParameters();
}

void NavMeshAgent::SetRadius(float r) {
    if (!std::isfinite(r) || r <= 0) return;
    radius_ = std::min(r, NavigationSystem::kMaxAgentRadius);
    PushParameters();
}

void NavMeshAgent::SetHeight(float h) {
    if (!std::isfinite(h) || h <= 0) return;
    height_ = h;
    PushParameters();
}

bool NavMeshAgent::Warp(Vector3 position) {
    if (!position.IsFinite()) {
        Log::Error(Prefix(*this) + "NavMeshAgent.Warp refused: the position is not finite.");
        return false;
    }
    lastPlacementTry_ = position;
    if (!system_ || !system_->crowd()) return false;
    dtPolyRef ref;
    float point[3];
    if (!Snap(*system_->navMesh(), position, ref, point)) {
        // A failed warp also takes the agent out of the crowd, so it does not go on moving from
        // its old place.
        if (crowdIndex_ >= 0) system_->crowd()->crowd->removeAgent(crowdIndex_);
        crowdIndex_ = -1;
        Log::Warning(Prefix(*this) + "NavMeshAgent is not on the navigation mesh.");
        return false;
    }
    dtCrowd& crowd = *system_->crowd()->crowd;
    // The old entry goes first, so moving an agent does not need a second free slot.
    if (crowdIndex_ >= 0) crowd.removeAgent(crowdIndex_);
    dtCrowdAgentParams p{};
    p.radius = radius_;
    p.height = height_;
    p.maxSpeed = speed_;
    p.maxAcceleration = acceleration_;
    p.collisionQueryRange = radius_ * 12;
    p.pathOptimizationRange = radius_ * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType = 0;
    crowdIndex_ = crowd.addAgent(point, &p);
    if (crowdIndex_ < 0) {
        Log::Error(Prefix(*this) + "NavMeshAgent could not join the crowd: it is full.");
        return false;
    }
    transform().SetPosition({point[0], point[1], point[2]});
    lastWritten_ = transform().position();
    lastPlacementTry_ = lastWritten_;
    if (hasDestination_) {
        // A destination given before the agent was placed is snapped now.
        dtPolyRef destRef;
        float dest[3];
        // If this snap fails, the destination stays as given and RequestTarget sends nothing.
        if (Snap(*system_->navMesh(), destination_, destRef, dest)) destination_ = {dest[0], dest[1], dest[2]};
        RequestTarget();
    }
    return true;
}

Vector3 NavMeshAgent::velocity() const {
    if (!system_ || !system_->crowd() || crowdIndex_ < 0) return {};
    const float* v = system_->crowd()->crowd->getAgent(crowdIndex_)->vel;
    return {v[0], v[1], v[2]};
}

// Measured in a straight line, not along the path, so it can be small with a wall in between.
// Without a destination it is infinite, so it cannot pass for having arrived.
float NavMeshAgent::remainingDistance() const {
    if (!hasDestination_) return Mathf::Infinity;
    return Vector3::Distance(transform().position(), destination_);
}

}  // namespace Korvane::Engine
