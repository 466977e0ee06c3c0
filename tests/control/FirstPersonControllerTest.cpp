/*
 * Drives FirstPersonController through its ControlInput record, with no device involved, and
 * checks speeds, locks, eye height, animator values and real movement on a floor. Tests write
 * intents into the record, the controller reads them on the next frame, and the movement base
 * applies crouching at the following fixed step. That is why crouch checks need two steps where
 * others need one. A frame is a fiftieth of a second, so 50 steps make one second.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/math/Mathf.h"
#include "game/control/ControlInput.h"
#include "tests/control/ControlTestSupport.h"

namespace Korvane::Tessary::Control {
namespace {

using Engine::Vector3;

TEST(ControlInput, BlockedReadsNothingButKeepsWhatWritersStore) {
    ControlInput input;
    input.SetMoveDirection({1, 0, 1});
    input.SetRun(true);
    input.SetIsTriggerPulled(true);
    // Blocking masks the getters and leaves the stored values alone, so everything written before
    // or during the block shows again once it ends.
    input.IsInputBlocked = true;
    EXPECT_EQ(input.moveDirection(), Vector3::zero());
    EXPECT_FALSE(input.run());
    EXPECT_FALSE(input.IsTriggerPulled());
    // A toggle made while blocked (read, negate, write back) stores true and reads back false.
    input.SetCrouch(!input.crouch());
    EXPECT_FALSE(input.crouch());
    input.IsInputBlocked = false;
    EXPECT_TRUE(input.crouch());
    EXPECT_EQ(input.moveDirection(), Vector3(1, 0, 1));
    EXPECT_TRUE(input.run());
    EXPECT_TRUE(input.IsTriggerPulled());
}

using FirstPersonControllerTest = ControllerFixture;

// The table follows from base speeds of 5 forward, 3 backward and 4 sideways. Running doubles the
// forward speed to 10, and crouching halves it to 2.5. Any forward or backward part decides the
// speed of a diagonal.
TEST_F(FirstPersonControllerTest, TargetSpeedTable) {
    struct Case {
        Vector3 move;
        bool run, crouch;
        float speed;
        bool running;
    } cases[] = {
        {{0, 0, 1}, false, false, 5, false},     // forward
        {{1, 0, 1}, false, false, 5, false},     // forward diagonal uses the forward speed
        {{-1, 0, -1}, false, false, 3, false},   // backward diagonal the backward speed
        {{0, 0, -1}, false, false, 3, false},
        {{1, 0, 0}, false, false, 4, false},     // pure strafe
        {{0, 0, 0}, false, false, 5, false},     // standing still
        {{0, 0, 1}, true, false, 10, true},      // running forward
        {{0, 0, -1}, true, false, 3, false},     // no running backward
        {{1, 0, 0}, true, false, 4, false},      // nor sideways
        {{0, 0, 1}, true, true, 2.5f, false},    // crouch wins over run
        {{0.3f, 0, 2.0f}, true, false, 10, true},// a touch pad beyond unit length
    };
    // All rows share one controller, so each sets all three inputs; a row also shows that nothing
    // lingers from the one before.
    for (const Case& c : cases) {
        controller->Inputs.SetMoveDirection(c.move);
        controller->Inputs.SetRun(c.run);
        controller->Inputs.SetCrouch(c.crouch);
        Step(2);  // input, then the crouch step of the base
        SCOPED_TRACE(testing::Message() << c.move.x << "," << c.move.z << " run " << c.run << " crouch " << c.crouch);
        EXPECT_FLOAT_EQ(controller->GetTargetSpeed(), c.speed);
        EXPECT_EQ(controller->IsRunning, c.running);
        // The diagonal (1, 0, 1) has a length of about 1.41 and must be cut to 1, or walking
        // diagonally would be faster. The small margin allows for rounding.
        EXPECT_LE(controller->moveDirection().magnitude(), 1.0001f);
    }
}

TEST_F(FirstPersonControllerTest, DesiredVelocityIsClampedAndTurnedIntoWorldSpace) {
    body->transform().SetLocalEulerAngles({0, 90, 0});  // facing +X
    controller->Inputs.SetMoveDirection({0.3f, 0, 2.0f});
    controller->EquipmentSpeedMultiplier = 0.8f;
    controller->ServerSpeedDebuffMultiplier = 0.5f;
    Step();
    Vector3 v = controller->CalcDesiredVelocity();
    // The direction is cut to unit length first and the multipliers then apply together: 5 × 0.8 ×
    // 0.5 = 2.
    EXPECT_NEAR(v.magnitude(), 5 * 0.8f * 0.5f, 1e-4f);
    // The input (0.3, 2) becomes about (0.15, 0.99) at unit length. At speed 2 and turned by 90°,
    // that is roughly 1.98 along +X and -0.30 along Z.
    EXPECT_GT(v.x, 1.9f) << "forward of a body turned 90° is +X";
    EXPECT_LT(v.z, 0) << "strafe right of it is -Z";
}

TEST_F(FirstPersonControllerTest, RunLocksAndBlockedInput) {
    controller->Inputs.SetMoveDirection({0, 0, 1});
    controller->Inputs.SetRun(true);
    // The run request stays in the record throughout; either lock alone suppresses running, and
    // clearing both brings it back without a new key press.
    controller->IsRunLockByServer = true;
    Step();
    EXPECT_FALSE(controller->IsRunning);
    controller->IsRunLockByServer = false;
    controller->IsRunLockByEquipment = true;
    Step();
    EXPECT_FALSE(controller->IsRunning);
    controller->IsRunLockByEquipment = false;
    Step();
    EXPECT_TRUE(controller->IsRunning) << "never latched";

    controller->Inputs.SetJump(true);
    controller->Inputs.SetCrouch(true);
    controller->SetIsInputLockByServer(true);
    controller->SetIsInputLockByEquipment(true);
    // Server and equipment hold separate locks, so the equipment's release must not undo the
    // server's.
    controller->SetIsInputLockByEquipment(false);
    EXPECT_TRUE(controller->Inputs.IsInputBlocked) << "the server lock still holds";
    Step(2);
    EXPECT_EQ(controller->moveDirection(), Vector3::zero());
    EXPECT_FALSE(controller->jump());
    EXPECT_FALSE(controller->isCrouching()) << "the character stands up";
    EXPECT_FALSE(controller->IsRunning);
    controller->SetIsInputLockByServer(false);
    EXPECT_FALSE(controller->Inputs.IsInputBlocked) << "clearing both unblocks at once";
    // Jump and crouch are not written again: the requests stored earlier take effect as soon as
    // the block is gone.
    Step(2);
    EXPECT_TRUE(controller->jump());
    EXPECT_TRUE(controller->isCrouching());
}

TEST_F(FirstPersonControllerTest, SetRotationAndSwitchRequestsDoNothingWhileBlocked) {
    auto* switcher = body->AddComponent<RecordingSwitcher>();
    // The first angles turn the body and the second the camera, where 330 means 30° upwards.
    controller->SetRotation(Vector3(0, 45, 0), Vector3(330, 0, 0));
    EXPECT_NEAR(body->transform().localEulerAngles().y, 45, 1e-3f);
    EXPECT_NEAR(camera->transform().localEulerAngles().x, 330, 1e-3f);
    controller->MainSecondaryEquipmentSwitch();
    controller->SwitchToThirdEquipment();

    controller->SetIsInputLockByEquipment(true);
    // This uses the quaternion overload, which must obey the block just as the angle version above
    // does.
    controller->SetRotation(Engine::Quaternion::Euler(0, 90, 0), Engine::Quaternion::identity());
    controller->MainSecondaryEquipmentSwitch();
    controller->SwitchToThirdEquipment();
    EXPECT_NEAR(body->transform().localEulerAngles().y, 45, 1e-3f);
    EXPECT_EQ(switcher->mainSecondary, 1);
    EXPECT_EQ(switcher->third, 1);
}

TEST_F(FirstPersonControllerTest, ReloadPressLastsExactlyOneFrame) {
    Step();
    controller->PressReload();
    // The press can be read at once, before any frame runs, and the next frame clears it.
    EXPECT_TRUE(controller->Inputs.IsReloadPressed());
    Step();
    EXPECT_FALSE(controller->Inputs.IsReloadPressed());
}

TEST_F(FirstPersonControllerTest, CrouchMovesTheEyeAtFiveUnitsPerSecond) {
    EXPECT_FLOAT_EQ(controller->cameraOriginHeight, 1.6f);
    // The sideways and forward offsets are there to show that moving the eye puts x and z back to
    // zero.
    camera->transform().SetLocalPosition({0.2f, 1.6f, -0.1f});
    controller->Inputs.SetCrouch(true);
    // The eye comes down in proportion to the body's height, so it keeps its relative place in the
    // shorter body.
    const float crouchedEye = 1.6f * controller->crouchingHeight() / controller->standingHeight();
    Step();  // input this frame; the base crouches at the next fixed step
    Step();
    float y = camera->transform().localPosition().y;
    EXPECT_LT(y, 1.6f);
    // One frame moves the eye at most 5 × 0.02 = 0.1, so after two frames it cannot be below 1.4.
    EXPECT_GT(y, 1.6f - 5 * Frame * 2 - 1e-4f) << "at most 5 units per second";
    Step(20);
    const Vector3 eye = camera->transform().localPosition();
    EXPECT_EQ(eye.x, 0);
    EXPECT_EQ(eye.z, 0);
    EXPECT_NEAR(eye.y, crouchedEye, 1e-5f) << "snaps once within a step";

    controller->Inputs.SetCrouch(false);
    Step(3);
    EXPECT_GT(camera->transform().localPosition().y, crouchedEye);
    Step(20);
    // Standing up ends on the original height itself, so repeated crouching does not let the eye
    // drift.
    EXPECT_FLOAT_EQ(camera->transform().localPosition().y, 1.6f);
}

TEST_F(FirstPersonControllerTest, SettersClampSpeeds) {
    controller->SetForwardSpeed(-1);
    controller->SetBackwardSpeed(-2);
    controller->SetStrafeSpeed(-3);
    // The run multiplier has a floor of 1, unlike the speeds, which stop at 0; running can
    // therefore not be slower than walking.
    controller->SetRunSpeedMultiplier(0.5f);
    EXPECT_EQ(controller->forwardSpeed(), 0);
    EXPECT_EQ(controller->backwardSpeed(), 0);
    EXPECT_EQ(controller->strafeSpeed(), 0);
    EXPECT_EQ(controller->runSpeedMultiplier(), 1);
}

}  // namespace

namespace {

TEST_F(FirstPersonControllerTest, AnimatorParametersFollowTheBody) {
    auto controllerAsset = std::make_shared<Engine::AnimatorController>();
    using T = Engine::AnimatorParameterType;
    // The controller reaches these parameters by name, so the names and types here must match the
    // ones it writes.
    controllerAsset->parameters = {{"Vertical", T::Float}, {"Horizontal", T::Float}, {"IsFalling", T::Bool},
                                   {"IsCrouch", T::Bool}, {"VerAimAngle", T::Float}};
    auto* animator = body->AddComponent<Engine::Animator>(controllerAsset);
    controller->animator = animator;
    body->transform().SetPosition({0, 3, 0});
    Step(5);
    EXPECT_TRUE(animator->GetBool("IsFalling")) << "dropped from 3 units";
    // Two seconds are enough to land from this height, after which the flag must clear.
    Step(100);
    EXPECT_FALSE(animator->GetBool("IsFalling"));

    // With the body turned, walking backwards moves along -X in the world. Vertical still turns
    // negative and Horizontal stays near zero, so the velocity is measured relative to the body.
    body->transform().SetLocalEulerAngles({0, 90, 0});
    controller->Inputs.SetMoveDirection({0, 0, -1});  // backing up at 3 units per second
    Step(60);
    // Backing up at 3 on a standing scale of 4 gives -0.75. The 60 frames before it let the value
    // settle, and the tolerance covers what remains.
    EXPECT_NEAR(animator->GetFloat("Vertical"), -0.75f, 0.03f);
    EXPECT_NEAR(animator->GetFloat("Horizontal"), 0, 0.03f);
    controller->Inputs.SetMoveDirection({-1, 0, 0});  // strafing left, crouched: 4 × 0.5 at a scale of 2
    controller->Inputs.SetCrouch(true);
    Step(60);
    EXPECT_NEAR(animator->GetFloat("Horizontal"), -1, 0.03f);
    EXPECT_TRUE(animator->GetBool("IsCrouch"));

    // Pairs of camera angle and expected aim. An angle of 330 equals -30, and the sign is flipped
    // so that looking up is positive: 330 gives 30, and 30 gives -30.
    const std::pair<float, float> aims[] = {{330, 30}, {30, -30}, {0, 0}};
    for (auto [euler, expected] : aims) {
        camera->transform().SetLocalEulerAngles({euler, 0, 0});
        Step();
        EXPECT_NEAR(animator->GetFloat("VerAimAngle"), expected, 1e-3f) << euler;
    }
}

TEST_F(FirstPersonControllerTest, WalksRunsAndJumpsOnTheMovementBase) {
    // Lets the body come to rest on the floor before it walks.
    Step(20);
    controller->Inputs.SetMoveDirection({0, 0, 1});
    // One second to reach full speed, so that the distance measured next contains no acceleration.
    Step(50);
    const float z0 = body->transform().position().z;
    Step(50);  // one second at walking speed
    EXPECT_NEAR(body->transform().position().z - z0, 5, 0.3f);
    controller->Inputs.SetRun(true);
    Step(50);
    const float z1 = body->transform().position().z;
    Step(50);
    EXPECT_NEAR(body->transform().position().z - z1, 10, 0.5f);
    controller->Inputs.SetJump(true);
    // The height is sampled on every frame because the peak lies somewhere inside the 40 frames
    // and the body may be on its way down, or landed, by the last.
    float highest = 0;
    for (int i = 0; i < 40; ++i) {
        Step();
        highest = std::max(highest, body->transform().position().y);
    }
    EXPECT_GT(highest, 0.8f);
}

}  // namespace
}  // namespace Korvane::Tessary::Control
