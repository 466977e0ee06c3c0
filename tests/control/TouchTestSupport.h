#pragma once
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/control/DefaultInput.h"
#include "game/control/GameControllerManager.h"
#include "game/control/TouchHud.h"
#include "game/control/TouchScreenControlInput.h"
#include "tests/control/ControlTestSupport.h"

namespace Korvane::Tessary::Control {

// The controller rig on a phone of `width`×`height` pixels, with the game controller, the touch HUD
// bound to the controller, and a switcher reporting the slot in hand.
struct TouchPhone : ControllerRig {
    GameControllerManager* manager = nullptr;
    TouchScreenControlInput* touch = nullptr;
    RecordingSwitcher* switcher = nullptr;

    explicit TouchPhone(int width = 1920, int height = 1080, Engine::PeerOptions options = {"phone"})
        : ControllerRig(std::move(options)) {
        peer.Display().SetResolution(width, height, true);
        peer.Device().operatingSystem = "Android 14";
        switcher = body->AddComponent<RecordingSwitcher>();
    }

    // Builds the game controller (with the desktop device when asked) and the HUD, and binds the
    // controller as the local player does.
    void Bind(bool withDesktopDevice = false) {
        {
            Engine::Scene::BuildScope build(peer.scene());
            auto* go = Engine::SceneObject::Create("GameController");
            go->SetTag(GameControllerManager::Tag);
            manager = go->AddComponent<GameControllerManager>();
            if (withDesktopDevice) {
                auto* desktop = Engine::SceneObject::Create("DefaultInput", &go->transform());
                desktop->SetActive(false);
                manager->defaultInput = desktop->AddComponent<DefaultInput>();
            }
        }
        touch = BuildTouchHud(*manager).input;
        manager->SetFirstPersonController(controller);
        Step();
    }

    Engine::InputState& In() { return Engine::Input::state(); }
    const ControlInput& Record() const { return controller->Inputs; }
    float Yaw() const { return Engine::Mathf::DeltaAngle(0, body->transform().localEulerAngles().y); }
    float Pitch() const { return Engine::Mathf::DeltaAngle(0, camera->transform().localEulerAngles().x); }
    float Width() { return static_cast<float>(peer.Display().width); }
    float Height() { return static_cast<float>(peer.Display().height); }

    // The window pixel at the centre of an element.
    static Engine::Vector2 Centre(const Engine::Ui::Graphic* element) {
        Engine::Vector3 c[4];
        element->rectTransform().GetWorldCorners(c);
        return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
    }
    // A point of the walking area clear of every button, and one of the look area.
    Engine::Vector2 PadPoint() { return {Width() * 0.15f, Height() * 0.3f}; }
    Engine::Vector2 LookPoint() { return {Width() * 0.5f, Height() * 0.6f}; }

    void Down(int finger, Engine::Vector2 at) {
        In().TouchBegan(finger, at);
        Step();
    }
    void Move(int finger, Engine::Vector2 at) {
        In().TouchMoved(finger, at);
        Step();
    }
    void Up(int finger, Engine::Vector2 at) {
        In().TouchEnded(finger, at);
        Step();
    }
};

struct TouchFixture : testing::Test, TouchPhone {
    explicit TouchFixture(int width = 1920, int height = 1080) : TouchPhone(width, height) {}
};

}  // namespace Korvane::Tessary::Control
