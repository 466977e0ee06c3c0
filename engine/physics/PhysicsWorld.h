#pragma once
// The physics world of a peer's scene: a System that steps the simulation at each fixed step, keeps
// bodies and transforms in step, and delivers collision and trigger notifications after the step.
#include <memory>

#include "engine/core/System.h"

namespace Korvane::Engine {

class Peer;
struct PhysicsWorldImpl;

class PhysicsWorld final : public System {
public:
    static constexpr SystemSlot kSlot = SystemSlot::Physics;

    PhysicsWorld();
    ~PhysicsWorld() override;

    // The peer's world; its set-up must have added one.
    static PhysicsWorld& Of(Peer& peer);
    static PhysicsWorld& Current();

    void FixedStep(float dt) override;

    // Bodies and static colliders in the world (refused ones are not counted).
    int bodyCount() const;
    int staticColliderCount() const;

    PhysicsWorldImpl& impl() { return *impl_; }

private:
    std::unique_ptr<PhysicsWorldImpl> impl_;
};

}  // namespace Korvane::Engine
