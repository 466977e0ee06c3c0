// The hot-path queries must not touch the heap once the world is built.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "tests/support/AllocationCounter.h"

namespace Korvane::Engine {
namespace {

TEST(PhysicsAllocation, QueriesAllocateNothing) {
    Peer peer;
    peer.AddSystem(std::make_unique<PhysicsWorld>());
    PeerScope scope(peer);
    for (int i = 0; i < 100; ++i) {
        SceneObject* o = SceneObject::Create("Box");
        // Lays the boxes out in a 10 by 10 grid two units apart: i = 37 lands at x = 14, z = 6.
        o->transform().SetPosition({float(i % 10) * 2, 0, float(i / 10) * 2});
        o->AddComponent<BoxCollider>();
    }
    SceneObject* body = SceneObject::Create("Body");
    body->transform().SetPosition({5, 3, 5});
    body->AddComponent<CapsuleCollider>();
    body->AddComponent<Rigidbody>();
    // Frames run before the counter exists, so allocations made while the world takes in the new
    // objects and first simulates them stay out of the count.
    for (int i = 0; i < 5; ++i) peer.RunFrame(0.02f);

    Collider* buffer[50];
    RaycastHit hit;
    int hits = 0;
    AllocationCounter counter;
    for (int i = 0; i < 200; ++i) {
        const float x = float(i % 20);
        hits += Physics::Raycast({x, 5, 0}, {0, -1, 1}, hit, 50) ? 1 : 0;
        hits += Physics::Linecast({x, 0.2f, -5}, {x, 0.2f, 25}, hit) ? 1 : 0;
        hits += Physics::OverlapSphereNonAlloc({x, 0, x}, 3, buffer);
        hits += Physics::SphereCast({x, 5, 5}, 0.3f, {0, -1, 0}, hit, 10) ? 1 : 0;
    }
    EXPECT_EQ(counter.count(), 0u);
    // Without this, queries that all missed could pass the allocation check while leaving the
    // hit-reporting paths unexercised.
    EXPECT_GT(hits, 0);
}

}  // namespace
}  // namespace Korvane::Engine
