#pragma once
// An agent that walks its object over the navigation mesh to a destination, steering around walls and
// other agents. While enabled it owns its transform's position.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {

class NavigationSystem;

class NavMeshAgent final : public Component {
public:
    // Walks towards `target` (snapped onto the mesh). False, changing nothing, for a point off the mesh or
    // not finite.
    bool SetDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    bool hasPath() const { return hasDestination_; }
    // Stopped: brakes and stands; clearing it walks on to the destination.
    bool isStopped() const { return stopped_; }
    void SetStopped(bool stopped);
    // Top speed, m/s, >= 0.
    float speed() const { return speed_; }
    void SetSpeed(float metresPerSecond);
    // m/s², > 0.
    float acceleration() const { return acceleration_; }
    void SetAcceleration(float metresPerSecondSquared);
    // Size of the agent, metres, > 0; used for avoidance.
    float radius() const { return radius_; }
    void SetRadius(float metres);
    float height() const { return height_; }
    void SetHeight(float metres);
    // Turns the object to face where it walks, degrees per second (0: never).
    float angularSpeed = 360;
    // Stops this far short of the destination, metres.
    float stoppingDistance = 0;

    // Places the agent at `position` (snapped onto the mesh) at once. False when it is off the mesh.
    bool Warp(Vector3 position);
    bool isOnNavMesh() const { return crowdIndex_ >= 0; }
    Vector3 velocity() const;
    // Straight-line distance left to the destination, metres (infinity without one).
    float remainingDistance() const;

    void OnEnable() override;
    void OnDisable() override;
    ~NavMeshAgent() override;

private:
    friend class NavigationSystem;
    void PushParameters();
    void RequestTarget();

    NavigationSystem* system_ = nullptr;
    int crowdIndex_ = -1;
    Vector3 destination_;
    bool hasDestination_ = false;
    bool stopped_ = false;
    float speed_ = 3.5f;
    float acceleration_ = 8;
    float radius_ = 0.5f;
    float height_ = 2;
    Vector3 lastWritten_;
    Vector3 lastPlacementTry_{Mathf::Infinity, 0, 0};
};

}  // namespace Korvane::Engine
