#pragma once
// A simulated body. Its colliders are the enabled colliders on its object and below it (down to the next
// Rigidbody). Each fixed step has one owner of the object's pose: a dynamic body writes its transform after
// the step; a kinematic body follows its transform. Setting a dynamic body's transform between steps moves
// (teleports) the body there, keeping its velocity.
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/PhysicsTypes.h"

namespace Korvane::Engine {

class PhysicsWorld;
struct BodyState;

class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float kg);  // > 0
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    // Keeps the body upright: contacts and torques never turn it (characters).
    bool freezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool freeze);
    // Velocity damping, 1/s, >= 0.
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);

    // World space, m/s. For a kinematic body, the speed its transform moved at during the last step.
    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    Vector3 angularVelocity() const;  // radians/s
    void SetAngularVelocity(Vector3 w);
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);

    // The body's pose as the world sees it.
    Vector3 position() const;
    Quaternion rotation() const;
    // Moves the body (and its transform) at once.
    void SetPosition(Vector3 p);

    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldImpl;
    void PropertiesChanged();

    float mass_ = 1;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    bool freezeRotation_ = false;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    Vector3 pendingVelocity_;
    Vector3 pendingAngular_;
    BodyState* state_ = nullptr;  // owned by the world while registered
};

}  // namespace Korvane::Engine
