#pragma once
#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "game/control/FirstPersonController.h"
#include "game/control/IEquipmentSwitchRequests.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary::Control {

// Counts the switch requests a controller sends and reports the slot a test puts in hand.
struct RecordingSwitcher : Engine::Component, IEquipmentSwitchRequests {
    int mainSecondary = 0, third = 0;
    int holding = 0;
    void CmdMainSecondarySwitch() override { ++mainSecondary; }
    void CmdSwitchToThird() override { ++third; }
    int CurrentHoldingIndexValue() const override { return holding; }
};

// One peer on the virtual clock with a body on a floor, carrying a controller and its camera at eye
// height 1.6.
struct ControllerRig {
    static constexpr float Frame = 1.f / 50;  // one fixed step per frame

    Korvane::TestSupport::TestPeer peer;
    Engine::PeerScope scope{peer};
    Engine::SceneObject* body = nullptr;
    Engine::SceneObject* camera = nullptr;
    FirstPersonController* controller = nullptr;

    explicit ControllerRig(Engine::PeerOptions options = {"test"}) : peer(std::move(options)) {
        Engine::Scene::BuildScope build(peer.scene());
        Engine::SceneObject* floor = Engine::SceneObject::Create("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<Engine::BoxCollider>()->SetSize({200, 1, 200});
        body = Engine::SceneObject::Create("Player");
        camera = Engine::SceneObject::Create("Camera", &body->transform());
        camera->transform().SetLocalPosition({0, 1.6f, 0});
        controller = body->AddComponent<FirstPersonController>();
        controller->cameraTransform = &camera->transform();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) peer.RunFrame(Frame);
    }
};

struct ControllerFixture : testing::Test, ControllerRig {};

}  // namespace Korvane::Tessary::Control
