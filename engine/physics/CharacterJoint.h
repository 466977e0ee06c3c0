#pragma once
// A ball-and-socket joint with twist and swing limits (ragdoll bones). It links the Rigidbody on its own
// object to `connectedBody` (or to the world when none). Twist turns about `axis`; swing 1 about
// `swingAxis`; swing 2 about their cross product. All axes and anchors are in this body's local space,
// except `connectedAnchor`, which is in the connected body's.
#include "engine/core/Component.h"
#include "engine/physics/PhysicsTypes.h"

namespace Korvane::Engine {

class Rigidbody;
class PhysicsWorld;
struct JointState;

class CharacterJoint final : public Component {
public:
    ~CharacterJoint() override;

    Rigidbody* connectedBody() const { return connectedBody_; }
    void SetConnectedBody(Rigidbody* body);

    Vector3 anchor() const { return anchor_; }
    void SetAnchor(Vector3 a);
    Vector3 axis() const { return axis_; }
    void SetAxis(Vector3 a);
    Vector3 swingAxis() const { return swingAxis_; }
    void SetSwingAxis(Vector3 a);

    // While on, the connected anchor is computed from where the bodies are when the joint is created, so
    // the joint holds them as they stand.
    bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
    void SetAutoConfigureConnectedAnchor(bool on);
    // The anchor in the connected body's local space (world space without a connected body).
    Vector3 connectedAnchor() const;
    void SetConnectedAnchor(Vector3 a);

    // Twist limits, degrees in [-177, 177], low <= high; swing limits, degrees in [0, 177].
    SoftJointLimit lowTwistLimit() const { return lowTwist_; }
    void SetLowTwistLimit(SoftJointLimit l);
    SoftJointLimit highTwistLimit() const { return highTwist_; }
    void SetHighTwistLimit(SoftJointLimit l);
    SoftJointLimit swing1Limit() const { return swing1_; }
    void SetSwing1Limit(SoftJointLimit l);
    SoftJointLimit swing2Limit() const { return swing2_; }
    void SetSwing2Limit(SoftJointLimit l);

    // Angles of the current pose relative to the pose at creation, degrees: twist, swing 1, swing 2.
    Vector3 CurrentAngles() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldImpl;
    void Changed(bool rebuild);

    Rigidbody* connectedBody_ = nullptr;
    Vector3 anchor_;
    Vector3 axis_{1, 0, 0};
    Vector3 swingAxis_{0, 1, 0};
    bool autoConfigure_ = true;
    Vector3 connectedAnchor_;
    SoftJointLimit lowTwist_{-20, 0, 0};
    SoftJointLimit highTwist_{70, 0, 0};
    SoftJointLimit swing1_{40, 0, 0};
    SoftJointLimit swing2_{40, 0, 0};
    JointState* state_ = nullptr;
};

}  // namespace Korvane::Engine
