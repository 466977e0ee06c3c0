#pragma once
// A peer with a physics world and helpers to build small levels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace Korvane::Engine::Testing {

// A bare peer with the one system these suites exercise.
class PhysicsPeer : public Peer {
public:
    explicit PhysicsPeer(PeerOptions options = {}) : Peer(std::move(options)) {
        AddSystem(std::make_unique<PhysicsWorld>());
    }
};

class PhysicsFixture : public ::testing::Test {
protected:
    PhysicsFixture() : scope_(peer_) {}

    SceneObject* Box(const std::string& name, Vector3 position, Vector3 size, int layer = 0, bool trigger = false) {
        SceneObject* o = SceneObject::Create(name);
        o->SetLayer(layer);
        o->transform().SetPosition(position);
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetTrigger(trigger);
        return o;
    }

    SceneObject* DynamicBox(const std::string& name, Vector3 position, Vector3 size, float mass = 1) {
        SceneObject* o = Box(name, position, size);
        o->AddComponent<Rigidbody>()->SetMass(mass);
        return o;
    }

    SceneObject* Ground(float top = 0) { return Box("Ground", {0, top - 0.5f, 0}, {40, 1, 40}); }

    // Runs `steps` frames of exactly one fixed step each.
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) Peer::Current().RunFrame(0.02f);
    }

    PhysicsPeer peer_;
    PeerScope scope_;
};

}  // namespace Korvane::Engine::Testing
