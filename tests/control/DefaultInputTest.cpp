/*
 * Feeds raw keyboard, mouse and gamepad events into the engine's input state, runs frames, and
 * checks what DefaultInput makes of them. The device turns events into look angles, cursor state,
 * switch requests and the controller's ControlInput record, which the controller itself acts on
 * later. Events wait until a Step, so each test queues them first and checks after. Keys and
 * buttons stay down across steps until a test releases them.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "game/control/ControlLocks.h"
#include "game/control/DefaultInput.h"
#include "game/control/GameControllerManager.h"
#include "tests/control/ControlTestSupport.h"

namespace Korvane::Tessary::Control {
namespace {

using Engine::GamepadAxis;
using Engine::GamepadButton;
using Engine::KeyCode;
using Engine::Vector3;

struct DefaultInputTest : ControllerFixture {
    GameControllerManager* manager = nullptr;
    DefaultInput* device = nullptr;
    RecordingSwitcher* switcher = nullptr;

    DefaultInputTest() {
        switcher = body->AddComponent<RecordingSwitcher>();
        {
            Engine::Scene::BuildScope build(peer.scene());
            auto* go = Engine::SceneObject::Create("GameController");
            auto* deviceObject = Engine::SceneObject::Create("DefaultInput", &go->transform());
            // The device starts inactive so that binding a controller is what switches it on,
            // which the first test checks.
            deviceObject->SetActive(false);
            manager = go->AddComponent<GameControllerManager>();
            device = deviceObject->AddComponent<DefaultInput>();
            manager->defaultInput = device;
        }
        // Binding comes after the build scope closes, once the objects and their components are in
        // place.
        manager->SetFirstPersonController(controller);
    }
    Engine::InputState& In() { return Engine::Input::state(); }
    // DeltaAngle brings a 0 to 360 angle into the range around zero, so a camera at 330° reads as
    // -30.
    float Yaw() const { return Engine::Mathf::DeltaAngle(0, body->transform().localEulerAngles().y); }
    float Pitch() const { return Engine::Mathf::DeltaAngle(0, camera->transform().localEulerAngles().x); }
};

TEST_F(DefaultInputTest, BindingEnablesTheDeviceWithTheController) {
    EXPECT_TRUE(device->sceneObject().activeInHierarchy());
    EXPECT_EQ(device->firstPersonController.get(), controller);
}

TEST_F(DefaultInputTest, MouseLookTurnsBodyAndCameraWithinTheLimits) {
    In().MouseMoveRelative({10, 20});  // "Mouse X/Y" read 1 and 2: 15° yaw right, 30° pitch up
    Step();
    EXPECT_NEAR(Yaw(), 15, 1e-3f);
    EXPECT_NEAR(Pitch(), -30, 1e-3f) << "looking up is a negative Euler x";
    // By the scale above, a move of 100 is 150°, so the first pass already goes beyond the limit
    // and the others push against it.
    for (int i = 0; i < 10; ++i) {
        In().MouseMoveRelative({0, 100});
        Step();
    }
    EXPECT_FLOAT_EQ(device->rotationY, 60) << "pitch stops at 60 however far the mouse moves";
    EXPECT_NEAR(Pitch(), -60, 1e-3f);
    In().MouseMoveRelative({0, -2000});
    Step();
    EXPECT_FLOAT_EQ(device->rotationY, -60);

    // Yaw wraps within ±360.
    device->rotationX = 350;
    // 350 + 30 is 380, which passes 360 and comes back as 20. The start angle is written straight
    // into the device to avoid many mouse moves.
    In().MouseMoveRelative({20, 0});  // +30°
    Step();
    EXPECT_NEAR(device->rotationX, 20, 1e-3f);
    EXPECT_NEAR(Yaw(), 20, 1e-3f);
}

TEST_F(DefaultInputTest, LookFollowsTheGlobalSensitivity) {
    GameControllerManager::State().SensitivitySetting = 0.5f;
    In().MouseMoveRelative({10, 0});
    // A move of 10 gives 15° at full sensitivity, so half of it gives 7.5°.
    Step();
    EXPECT_NEAR(Yaw(), 7.5f, 1e-3f);
}

TEST_F(DefaultInputTest, ClampAngleTable) {
    // Each row is angle, minimum, maximum and expected result. An angle beyond ±360 is first
    // brought back by one turn, so -370 becomes -10; then it is clamped, so 100 becomes 60.
    const float cases[][4] = {{-370, -360, 360, -10}, {370, -360, 360, 10}, {100, -60, 60, 60}, {-100, -60, 60, -60}, {30, -60, 60, 30}};
    for (auto& c : cases) EXPECT_FLOAT_EQ(DefaultInput::ClampAngle(c[0], c[1], c[2]), c[3]) << c[0];
}

TEST_F(DefaultInputTest, EscapeReleaseTogglesTheCursorLock) {
    Step();
    EXPECT_TRUE(Engine::Input::cursorLocked());
    In().KeyDown(KeyCode::Escape);
    Step();
    EXPECT_TRUE(Engine::Input::cursorLocked()) << "toggles on release";
    In().KeyUp(KeyCode::Escape);
    Step();
    EXPECT_FALSE(Engine::Input::cursorLocked());
    EXPECT_TRUE(In().cursorVisible);
    // Press and release arrive within one frame here, and the toggle must still see the release.
    In().KeyDown(KeyCode::Escape);
    In().KeyUp(KeyCode::Escape);
    Step();
    EXPECT_TRUE(Engine::Input::cursorLocked());
    EXPECT_FALSE(In().cursorVisible);
}

TEST_F(DefaultInputTest, ThePauseMenuFreesTheCursorAndTheEscapeThatClosesItLocksItAgain) {
    auto& pause = PauseMenuControlLock::Current();
    Step();
    In().KeyDown(KeyCode::Escape);
    pause.IsPauseMenuLockControl = true;  // the menu opens on the press
    Step();
    In().KeyUp(KeyCode::Escape);
    Step();
    EXPECT_FALSE(Engine::Input::cursorLocked());
    In().KeyDown(KeyCode::Escape);
    // The press gets a frame of its own while the menu still holds the controls; the release comes
    // after the menu has let go.
    Step();
    pause.IsPauseMenuLockControl = false;  // and closes on the next press
    In().KeyUp(KeyCode::Escape);
    Step();
    EXPECT_TRUE(Engine::Input::cursorLocked());
    // One more frame without events shows that the lock stays. Closing the menu and releasing
    // Escape fall in the same frame, so handling them as two separate toggles would leave the
    // cursor free.
    Step();
    EXPECT_TRUE(Engine::Input::cursorLocked());
}

TEST_F(DefaultInputTest, KeyboardAndMouseFillTheRecord) {
    In().KeyDown(KeyCode::W);
    In().KeyDown(KeyCode::D);
    In().KeyDown(KeyCode::LeftShift);
    In().KeyDown(KeyCode::Space);
    In().MouseButtonDown(0, {});
    In().MouseButtonDown(1, {});
    In().KeyDown(KeyCode::R);
    Step();
    // A reference to the live record, so the checks after later steps read new values. The
    // direction is stored as (1, 0, 1), longer than one unit; limiting it is the controller's job.
    const ControlInput& r = controller->Inputs;
    EXPECT_EQ(r.moveDirection(), Vector3(1, 0, 1));
    EXPECT_TRUE(r.run());
    EXPECT_TRUE(r.jump());
    EXPECT_TRUE(r.IsTriggerPulled());
    EXPECT_TRUE(r.IsAimPressed());
    EXPECT_TRUE(r.IsReloadPressed());
    EXPECT_FALSE(r.crouch());
    In().KeyDown(KeyCode::LeftControl);
    Step();
    EXPECT_FALSE(r.IsReloadPressed()) << "R counts the frame it went down";
    EXPECT_TRUE(r.crouch());
    Step(2);  // the controller reads the record next frame; the base crouches at the following step
    EXPECT_TRUE(controller->isCrouching());
    // Shift is still held, so the run request is present and is overruled.
    EXPECT_FALSE(controller->IsRunning) << "crouching forbids running";
}

TEST_F(DefaultInputTest, WheelAndThreeRequestSwitches) {
    In().MouseWheel(1);
    Step();
    EXPECT_EQ(switcher->mainSecondary, 1);
    Step();
    EXPECT_EQ(switcher->mainSecondary, 1) << "only frames the wheel moves";
    Engine::LogCapture log;
    In().KeyDown(KeyCode::Alpha3);
    Step();
    // The key is still down in this second frame, yet the count must stay at one.
    Step();
    EXPECT_EQ(switcher->third, 1);
    EXPECT_TRUE(log.Contains("Switching to third equipment."));
}

TEST_F(DefaultInputTest, GamepadPlaysAsTheThirdDevice) {
    In().GamepadConnected(0);
    // The stick's Y axis is negative when pushed forward, while the record's z is positive
    // forward, so the sign has to flip.
    In().GamepadAxisMoved(0, GamepadAxis::LeftY, -1);  // stick forward
    In().GamepadAxisMoved(0, GamepadAxis::RightX, 1);
    In().GamepadAxisMoved(0, GamepadAxis::TriggerRight, 1);
    // A trigger at 0.8 of its travel already counts as aiming.
    In().GamepadAxisMoved(0, GamepadAxis::TriggerLeft, 0.8f);
    In().GamepadButtonDown(0, GamepadButton::South);
    In().GamepadButtonDown(0, GamepadButton::West);
    In().GamepadButtonDown(0, GamepadButton::North);
    Step();
    const ControlInput& r = controller->Inputs;
    EXPECT_NEAR(r.moveDirection().z, 1, 1e-4f);
    EXPECT_GT(Yaw(), 0) << "right stick turns right";
    EXPECT_TRUE(r.IsTriggerPulled());
    EXPECT_TRUE(r.IsAimPressed());
    EXPECT_TRUE(r.jump());
    EXPECT_TRUE(r.IsReloadPressed());
    EXPECT_EQ(switcher->mainSecondary, 1);
    In().GamepadButtonDown(0, GamepadButton::East);
    In().GamepadButtonDown(0, GamepadButton::RightShoulder);
    Step();
    EXPECT_TRUE(r.crouch());
    EXPECT_EQ(switcher->third, 1);
}

TEST_F(DefaultInputTest, ThePauseMenuHoldsTheControls) {
    In().KeyDown(KeyCode::W);
    In().MouseButtonDown(0, {});
    Step();
    PauseMenuControlLock::Current().IsPauseMenuLockControl = true;
    // Without the lock this move would turn the body by 75°. The W key and the mouse button are
    // also still held, so the zeros below come from the lock and not from missing input.
    In().MouseMoveRelative({50, 0});
    Step();
    EXPECT_EQ(controller->Inputs.moveDirection(), Vector3::zero());
    EXPECT_FALSE(controller->Inputs.IsTriggerPulled());
    EXPECT_NEAR(Yaw(), 0, 1e-3f);
}

}  // namespace
}  // namespace Korvane::Tessary::Control
