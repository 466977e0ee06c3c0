#pragma once
// The body's ragdoll: while alive its bones are kinematic and their colliders triggers, driven by the
// animator; at death the bones fall as rigid bodies with the body's last velocity. So that the body does
// not snap when physics takes over from the animated pose, each joint eases in: its limits start almost
// free and close to the authored ones, and its anchor slides from where the pose left the bone back to
// the authored anchor, over EaseSeconds.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class Animator;
class CharacterJoint;
class Collider;
class Rigidbody;
}  // namespace Korvane::Engine

namespace Korvane::Tessary {

struct RigidComponent {
    Engine::Rigidbody* RigidBody = nullptr;
    Engine::CharacterJoint* Joint = nullptr;  // none for the root bone
    Engine::Vector3 ConnectedAnchorDefault;   // the joint's connected anchor as built, or zero

    explicit RigidComponent(Engine::Rigidbody* body);
};

class AdvancedRagdoll : public Engine::Component {
public:
    static constexpr float EaseSeconds = 0.3f;
    static constexpr float FreeLimit = 177;  // degrees: the limits the easing starts from
    Engine::Animator* animator = nullptr;  // the same object's when unset

    void EnableRagdoll(Engine::Vector3 PlayerVelocity);
    void DisableRagdoll();
    void ActivateRagdollParts(bool activate);
    void ApplyVelocity(Engine::Vector3 predieVelocity);
    bool IsRagdollActive() const { return _active; }
    const std::vector<RigidComponent>& rigids() const { return _rigids; }

    void Start() override;

private:
    void Gather();
    Engine::Collider* ColliderOf(const RigidComponent& bone) const;
    Engine::Routine EaseJoint(RigidComponent bone);

    std::vector<RigidComponent> _rigids;
    bool _gathered = false;
    bool _active = false;
};

}  // namespace Korvane::Tessary
