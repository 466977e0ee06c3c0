/*
 * Checks what fingers on the touch HUD do to the controller's input record, the view and the
 * weapon switcher. Every test calls Bind before it touches the screen, because `manager` and
 * `touch` are null until Bind builds the game controller and the HUD. Events are written into the
 * engine's input state and the outcome is read after a frame: Down, Move and Up pair one event
 * with one Step, and tests that need several events in the same frame write to In() and step once.
 * Results come back through Record(), Yaw(), Pitch() and the HUD's own fields.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "game/control/ControlLocks.h"
#include "game/control/DefaultInput.h"
#include "game/control/TouchScreenHud.h"
#include "engine/input/KeyCode.h"
#include "tests/control/TouchTestSupport.h"

namespace Korvane::Tessary::Control {
namespace {

using Engine::Vector2;
using Engine::Vector3;

// ---- the movement pad ----

struct PadCase {
    // The distances scale with it: full speed takes 300 px of drag on a 1920-px screen and 200 px
    // on a 1280-px one.
    int width;
    Vector2 drag;  // px from the touch-down point
    // Forward is z, sideways is x and y stays 0. While running, the sideways share is cut to 0.3
    // of its value, so a 90 px sideways drag at 300 px full speed gives 0.09 instead of 0.3.
    Vector3 move;  // what the record gets
    // Decided by the forward part alone: a full push to the side, {300, 0}, reaches speed 1 and
    // still walks.
    bool run;
};

// The screen size has to be known when the rig is built, so the constructor reads the parameter;
// googletest makes GetParam() available before it constructs the fixture. The height follows as
// 16:9, so 1280 gives 720.
class PadDragTest : public TouchFixture, public testing::WithParamInterface<PadCase> {
public:
    PadDragTest() : TouchFixture(GetParam().width, GetParam().width * 9 / 16) {}
};

TEST_P(PadDragTest, TheOffsetOverTheFullSpeedDistanceIsTheMoveAndAStrongPushForwardRuns) {
    const PadCase& c = GetParam();
    Bind();
    // The pad has no fixed place: it is centred on whatever point the finger lands on, so every
    // expected position below is relative to this one.
    const Vector2 start = PadPoint();
    Down(0, start);
    EXPECT_TRUE(touch->MovePadOutline->sceneObject().activeInHierarchy());
    EXPECT_NEAR(touch->MovePadOutline->transform().position().x, start.x, 0.01f) << "the pad appears under the thumb";
    Move(0, start + c.drag);
    const Vector3 move = controller->Inputs.moveDirection();
    EXPECT_NEAR(move.x, c.move.x, 1e-4f);
    EXPECT_EQ(move.y, 0);
    EXPECT_NEAR(move.z, c.move.z, 1e-4f);
    EXPECT_EQ(Record().run(), c.run);
    // The dot sits under the finger itself, while the outline stays at the touch-down point.
    EXPECT_NEAR(touch->MovePadDot->transform().position().y, start.y + c.drag.y, 0.01f);

    // Lifting has to clear the record as well as hide the pad; a leftover move or run would keep
    // the player walking with no finger down.
    Up(0, start + c.drag);
    EXPECT_EQ(Record().moveDirection(), Vector3::zero());
    EXPECT_FALSE(Record().run());
    EXPECT_FALSE(touch->MovePadOutline->sceneObject().activeInHierarchy());
    EXPECT_FALSE(touch->MovePadDot->sceneObject().activeInHierarchy());
}

// The first two rows bracket the run threshold: 240 / 300 is exactly 0.8 and walks, 241 / 300 is
// about 0.803 and runs. The last row does the same job on the small screen, where 161 / 200 is
// 0.805.
INSTANTIATE_TEST_SUITE_P(Table, PadDragTest,
                         testing::Values(PadCase{1920, {0, 240}, {0, 0, 0.8f}, false},  // strictly above 0.8 runs
                                         PadCase{1920, {0, 241}, {0, 0, 241.f / 300}, true},
                                         PadCase{1920, {90, 241}, {0.3f * 90 / 300, 0, 241.f / 300}, true},
                                         PadCase{1920, {-150, -90}, {-0.5f, 0, -0.3f}, false},
                                         PadCase{1920, {300, 0}, {1, 0, 0}, false},
                                         PadCase{1280, {0, 100}, {0, 0, 0.5f}, false},  // 200 px full speed
                                         PadCase{1280, {0, 161}, {0, 0, 0.805f}, true}));

// ---- looking ----

struct LookCase {
    int width;
    float sensitivity;  // the user's setting
    Vector2 drag;
    float yaw, pitch;  // degrees; negative pitch looks up
};

class LookDragTest : public TouchFixture, public testing::WithParamInterface<LookCase> {
public:
    LookDragTest() : TouchFixture(GetParam().width, GetParam().width * 9 / 16) {}
};

// The angle comes from the whole offset since the touch-down, not from a sum of steps. The halfway
// move shows it: adding each offset in turn would count 50 + 100 px and give 105° instead of 70°.
TEST_P(LookDragTest, TheViewTurnsByTheSensitivityPerPixelFromWhereTheDragBegan) {
    const LookCase& c = GetParam();
    Bind();
    GameControllerManager::State().SensitivitySetting = c.sensitivity;
    Down(1, LookPoint());
    Move(1, LookPoint() + c.drag * 0.5f);
    Move(1, LookPoint() + c.drag);
    EXPECT_NEAR(Yaw(), c.yaw, 1e-2f);
    EXPECT_NEAR(Pitch(), c.pitch, 1e-2f);
    // Matters most for the row that hits the pitch limit. Its 200 px ask for 140° and give 75°;
    // working back in steps from the limited 75° would end at -65°, while the offset from the
    // start gives 0 again.
    Move(1, LookPoint());
    EXPECT_NEAR(Yaw(), 0, 1e-2f) << "back at the touch-down point, back where the drag began";
    EXPECT_NEAR(Pitch(), 0, 1e-2f);
}

// Degrees per pixel shrink with the screen width and with the setting: at 1280 px a pixel turns
// 0.7 * 1280 / 1920, about 0.47°, and a sensitivity of 0.5 turns 0.35°.
INSTANTIATE_TEST_SUITE_P(Table, LookDragTest,
                         testing::Values(LookCase{1920, 1, {100, 0}, 70, 0},  // 0.7° a pixel
                                         LookCase{1920, 1, {0, 50}, 0, -35},  // dragging up looks up
                                         LookCase{1920, 1, {0, -200}, 0, 75},  // pitch stops at 75°
                                         LookCase{1920, 1, {-30, 20}, -21, -14},
                                         LookCase{1280, 1, {100, 0}, 70.f * 1280 / 1920, 0},
                                         LookCase{1920, 0.5f, {100, 0}, 35, 0}));

using TouchInputTest = TouchFixture;

TEST_F(TouchInputTest, ADragFromAViewPitchedUpAnchorsAtItsSignedPitch) {
    Bind();
    camera->transform().SetLocalEulerAngles({300, 0, 0});  // 60° up
    Down(1, LookPoint());
    // The transform reports the angle as 300, but the pitch limits need it signed, so the anchor
    // must hold 300 - 360 = -60. Dragging 100 px down then adds 70° and ends at 10°.
    EXPECT_NEAR(touch->IniRot.y, -60, 1e-3f);
    Move(1, LookPoint() + Vector2{0, -100});
    EXPECT_NEAR(Pitch(), 10, 1e-2f);
}

// A change of sensitivity in mid-drag needs a new anchor, since the view is worked out from the
// whole offset. With the old anchor the 100 px already dragged would be worth 35° at half speed,
// and the view would snap back from 70° without the finger moving.
TEST_F(TouchInputTest, AimAssistEngagingReAnchorsTheDragInsteadOfJumpingTheView) {
    Bind();
    Down(1, LookPoint());
    Move(1, LookPoint() + Vector2{100, 0});
    EXPECT_NEAR(Yaw(), 70, 1e-2f);
    // The crosshair comes to rest on a target: at the default level the view slows to half.
    manager->aimRaycast = [](Vector3, Vector3, float, int, FirstPersonController&) { return std::optional<std::string>("DamageAble"); };
    // The finger does not move in this frame, so any turn would come from the change of
    // sensitivity alone.
    Step();
    EXPECT_FLOAT_EQ(GameControllerManager::State().AimAssitingMultiplierRuntime, 0.5f);
    EXPECT_NEAR(Yaw(), 70, 1e-2f) << "the new sensitivity starts from the current pose";
    Move(1, LookPoint() + Vector2{200, 0});
    // Only the 100 px dragged since the new anchor count at the halved 0.35° a pixel, which adds
    // 35°.
    EXPECT_NEAR(Yaw(), 70 + 35, 1e-2f);
}

// ---- several fingers ----

TEST_F(TouchInputTest, PadLookAndFireFingersEachKeepTheirRole) {
    Bind();
    const Vector2 pad = PadPoint(), look = LookPoint(), fire = Centre(touch->Fire.get());
    // All three fingers land in the same frame. The look finger is registered before the fire
    // finger, so the look role is already taken when the fire button is pressed.
    In().TouchBegan(0, pad);
    In().TouchBegan(1, look);
    In().TouchBegan(2, fire);
    Step();
    EXPECT_EQ(touch->FingerId_Movement, 0);
    EXPECT_EQ(touch->FingerId_Rotate, 1);
    EXPECT_EQ(touch->FingerID_Fire, 2);
    EXPECT_TRUE(Record().IsTriggerPulled());

    In().TouchMoved(0, pad + Vector2{0, 150});
    In().TouchMoved(1, look + Vector2{50, 0});
    In().TouchMoved(2, fire + Vector2{-40, 30});
    Step();
    EXPECT_NEAR(Record().moveDirection().z, 0.5f, 1e-4f);
    // The look finger's 50 px make 35°. Had the fire finger's -40 px counted too, the result would
    // be 7°.
    EXPECT_NEAR(Yaw(), 35, 1e-2f) << "only the look finger steers; the fire finger's slide does not";
    EXPECT_TRUE(Record().IsTriggerPulled());

    Up(1, look + Vector2{50, 0});
    EXPECT_EQ(touch->FingerId_Rotate, -1);
    EXPECT_TRUE(Record().IsTriggerPulled());
    EXPECT_NEAR(Record().moveDirection().z, 0.5f, 1e-4f);
    // The look role is free again by now, but it is handed out only at touch-down. If the fire
    // finger could pick it up here, its 40 px slide back would turn the view by 28°.
    Move(2, fire);
    EXPECT_NEAR(Yaw(), 35, 1e-2f) << "a fire finger that began while another looked never steers";
    Up(0, pad);
    EXPECT_EQ(Record().moveDirection(), Vector3::zero());
    EXPECT_TRUE(Record().IsTriggerPulled());
    Up(2, fire);
    EXPECT_FALSE(Record().IsTriggerPulled());
}

TEST_F(TouchInputTest, WithNoOtherFingerLookingTheFireFingerAlsoSteers) {
    Bind();
    const Vector2 fire = Centre(touch->Fire.get());
    Down(3, fire);
    // One finger may hold two roles: with the look role free at touch-down, the fire button's
    // finger takes it as well and keeps firing while it steers.
    EXPECT_EQ(touch->FingerId_Rotate, 3);
    Move(3, fire + Vector2{-100, 0});
    EXPECT_NEAR(Yaw(), -70, 1e-2f);
    EXPECT_TRUE(Record().IsTriggerPulled());
}

TEST_F(TouchInputTest, AFingerLiftedOutsideItsButtonReleasesIt) {
    Bind();
    // The getter is stored as a member pointer so that one loop can put all three buttons through
    // the same steps. The passes share finger id 4, so each also relies on the one before having
    // released it.
    struct Case {
        const char* name;
        Engine::Ui::Image* button;
        bool (ControlInput::*held)() const;
    } cases[] = {{"Fire", touch->Fire.get(), &ControlInput::IsTriggerPulled},
                 {"FireNonRot", touch->FireNonRot.get(), &ControlInput::IsTriggerPulled},
                 {"Jump", touch->Jump.get(), &ControlInput::jump}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector2 at = Centre(c.button);
        Down(4, at);
        EXPECT_TRUE((Record().*c.held)());
        // A button belongs to the finger that pressed it until that finger lifts, wherever it is;
        // the look point lies clear of the buttons.
        Move(4, LookPoint());
        EXPECT_TRUE((Record().*c.held)()) << "sliding off keeps it held";
        Up(4, LookPoint());
        EXPECT_FALSE((Record().*c.held)());
    }
    EXPECT_FALSE(Record().IsAimPressed()) << "the automatic aim of the fire button went down with it";
}

// The role is settled where the finger first lands. Passing over Fire or Jump later must press
// nothing, or a wide look drag would shoot.
TEST_F(TouchInputTest, ALookDragThatMovesOntoAButtonStaysALookDrag) {
    Bind();
    const Vector2 fire = Centre(touch->Fire.get()), jump = Centre(touch->Jump.get());
    Down(0, LookPoint());
    Move(0, fire);
    Move(0, jump);
    EXPECT_FALSE(Record().IsTriggerPulled());
    EXPECT_FALSE(Record().jump());
    // The drag to the jump button may be worth more than half a turn, while Yaw() is kept within
    // ±180°. DeltaAngle compares the two modulo 360, so 350° and -10° count as equal.
    EXPECT_NEAR(Engine::Mathf::DeltaAngle((jump.x - LookPoint().x) * 0.7f, Yaw()), 0, 1e-2f);
    Up(0, jump);
    EXPECT_FALSE(Record().IsTriggerPulled());
    EXPECT_EQ(touch->FingerId_Rotate, -1);
}

// ---- the swipe area ----

struct SwipeCase {
    const char* name;
    // 0 and 1 are the two guns, 2 is the third item.
    int holding;    // slot in hand
    // The sign gives the direction, which makes no difference to the outcome: 180 and -180 both
    // ask for one switch.
    float dragX;    // px
    int switches;   // main/secondary requests
    bool reloads;
};

class SwipeAreaTest : public TouchFixture, public testing::WithParamInterface<SwipeCase> {};

// With the third item in hand there is nothing to reload, so a tap goes back to the guns and
// counts as a switch, just like a swipe.
TEST_P(SwipeAreaTest, ASwipeSwitchesWeaponsAndATapReloads) {
    const SwipeCase& c = GetParam();
    Bind();
    switcher->holding = c.holding;
    const Vector2 at = Centre(touch->EquipmentArea.get());
    Down(0, at);
    // Half of a 180 px swipe is 90 px, still under the swipe distance. The rest arrives only with
    // the lift, so the lift position has to count too, and the whole gesture must still give one
    // request.
    Move(0, at + Vector2{c.dragX * 0.5f, 0});
    In().TouchEnded(0, at + Vector2{c.dragX, 0});
    Step();
    EXPECT_EQ(switcher->mainSecondary, c.switches);
    EXPECT_EQ(switcher->third, 0);
    EXPECT_EQ(Record().IsReloadPressed(), c.reloads);
    // The press is visible for one frame only, so the check above has to come straight after the
    // first step.
    Step();
    EXPECT_FALSE(Record().IsReloadPressed()) << "a reload press lasts one frame";
    EXPECT_EQ(touch->FingerID_OnEquipmentArea, -1);
    EXPECT_EQ(touch->FingerId_Rotate, -1) << "the swipe area is no look area";
    EXPECT_NEAR(Yaw(), 0, 1e-3f);
}

// The swipe distance is 100 px on a 1920-px screen.
INSTANTIATE_TEST_SUITE_P(Table, SwipeAreaTest,
                         testing::Values(SwipeCase{"tapWithAGun", 0, 30, 0, true},
                                         SwipeCase{"swipeRight", 0, 180, 1, false},
                                         SwipeCase{"swipeLeft", 1, -180, 1, false},
                                         SwipeCase{"tapWithTheThirdItem", 2, 30, 1, false},
                                         SwipeCase{"swipeWithTheThirdItem", 2, 180, 1, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- toggles and the third item ----

TEST_F(TouchInputTest, CrouchAndAimToggleAndShowTheirStateByColour) {
    Bind();
    const Vector2 crouch = Centre(touch->Crouch.get()), aim = Centre(touch->Aim.get());
    Down(0, crouch);
    Up(0, crouch);
    EXPECT_TRUE(Record().crouch());
    EXPECT_EQ(touch->Crouch->color, touch->ActivateColor);
    // Each full tap flips the state, so the second one undoes the first; lifting the finger
    // changes nothing by itself.
    Down(0, crouch);
    Up(0, crouch);
    EXPECT_FALSE(Record().crouch());
    EXPECT_EQ(touch->Crouch->color, touch->OriginColor);

    Down(1, aim);
    Up(1, aim);
    EXPECT_TRUE(Record().IsAimPressed());
    EXPECT_TRUE(touch->IsManualyAim);
    EXPECT_EQ(touch->Aim->color, touch->ActivateColor);

    // While input is blocked a crouch tap stores crouch but reads (and shows) nothing.
    controller->SetIsInputLockByServer(true);
    Down(0, crouch);
    Up(0, crouch);
    // The colour follows what the record reads, not the stored toggle, so it stays plain until the
    // lock is lifted.
    EXPECT_EQ(touch->Crouch->color, touch->OriginColor);
    controller->SetIsInputLockByServer(false);
    EXPECT_TRUE(Record().crouch());
}

// Aim has two sources: the hand toggle, which outlasts the touch, and the fire button, which
// raises it only while held. Letting go of Fire may drop only the aim that Fire itself raised.
TEST_F(TouchInputTest, AutomaticAimFollowsFireUnlessAimWasSwitchedOnFirst) {
    Bind();
    const Vector2 fire = Centre(touch->Fire.get()), aim = Centre(touch->Aim.get());
    Down(0, fire);
    EXPECT_TRUE(Record().IsAimPressed());
    EXPECT_EQ(touch->Aim->color, touch->ActivateColor);
    Up(0, fire);
    EXPECT_FALSE(Record().IsAimPressed());
    EXPECT_EQ(touch->Aim->color, touch->OriginColor);

    Down(1, aim);
    Up(1, aim);
    Down(0, fire);
    Up(0, fire);
    EXPECT_TRUE(Record().IsAimPressed()) << "aim switched on by hand stays up";

    // Aim is still on by hand at this point, so the tap after this switches it off; otherwise the
    // sight would be up whatever Fire did.
    TouchScreenControlInput::AutoADSWhileFire() = false;
    Down(1, aim);
    Up(1, aim);
    Down(0, fire);
    EXPECT_FALSE(Record().IsAimPressed()) << "without the automatic aim, fire leaves the sight down";
    Up(0, fire);
}

TEST_F(TouchInputTest, TheThirdItemButtonTakesTheItemOrGoesBackToTheGuns) {
    Bind();
    const Vector2 third = Centre(touch->ThrdEquipment.get());
    Down(0, third);
    Up(0, third);
    EXPECT_EQ(switcher->third, 1);
    EXPECT_EQ(touch->ThrdEquipment->color, touch->ActivateColor);
    // The button chooses by the slot in hand: with 2 reported, the same tap asks for the guns
    // instead of the third item.
    switcher->holding = 2;
    Down(0, third);
    Up(0, third);
    EXPECT_EQ(switcher->mainSecondary, 1);
    EXPECT_EQ(touch->ThrdEquipment->color, touch->OriginColor);
}

// ---- suspension and hiding ----

TEST_F(TouchInputTest, ThePauseMenuHoldsTheControlsAndAFingerLiftedMeanwhileKeepsNoRole) {
    Bind();
    const Vector2 pad = PadPoint(), fire = Centre(touch->FireNonRot.get());
    Down(0, pad);
    Move(0, pad + Vector2{0, 150});
    Down(1, fire);
    auto& lock = PauseMenuControlLock::Current();
    lock.IsPauseMenuLockControl = true;
    // The lock blanks what the record reads without taking the fingers' roles away.
    Step();
    EXPECT_EQ(Record().moveDirection(), Vector3::zero());
    EXPECT_FALSE(Record().IsTriggerPulled());
    // Lifts must be handled even while the menu is open. A role kept past this point would pass to
    // the next touch that gets id 1, and it would start firing.
    Up(1, fire);
    EXPECT_EQ(touch->FingerID_FireNonRot, -1);
    EXPECT_EQ(touch->FingerId_Movement, 0) << "a finger still down keeps its role";
    lock.IsPauseMenuLockControl = false;
    Step();
    // No move event came after the pause: the 150 px offset held since before it gives 150 / 300
    // again.
    EXPECT_NEAR(Record().moveDirection().z, 0.5f, 1e-4f) << "movement resumes from the finger's offset";
    Down(1, LookPoint());
    EXPECT_FALSE(Record().IsTriggerPulled()) << "the reused finger id inherits nothing";
    EXPECT_EQ(touch->FingerId_Rotate, 1);
}

// Hiding switches off the canvas drawing only; the hit areas stay live, so a finger on the unseen
// Fire button still fires.
TEST_F(TouchInputTest, HidingTheHudKeepsTheInputWorking) {
    Bind();
    EXPECT_EQ(TouchScreenControlInput::Singleton(), touch);
    TouchScreenControlInput::Singleton()->SetUIHideStatus(true);
    EXPECT_FALSE(touch->canvas->enabled());
    Down(0, Centre(touch->Fire.get()));
    EXPECT_TRUE(Record().IsTriggerPulled());
    touch->SetUIHideStatus(false);
    EXPECT_TRUE(touch->canvas->enabled());
    TouchScreenHud::SetHidden(true);  // what the airstrike's map view does
    EXPECT_FALSE(touch->canvas->enabled());
    TouchScreenHud::SetHidden(false);
    EXPECT_TRUE(touch->canvas->enabled());
}

TEST_F(TouchInputTest, DisablingTheInputLetsGoOfEverything) {
    Bind();
    Down(0, PadPoint());
    Move(0, PadPoint() + Vector2{0, 100});
    Down(1, Centre(touch->FireNonRot.get()));
    // No step follows before the checks: disabling itself has to clear the record and the
    // singleton, since a disabled input gets no further frame in which to do it.
    touch->SetEnabled(false);
    EXPECT_EQ(Record().moveDirection(), Vector3::zero());
    EXPECT_FALSE(Record().IsTriggerPulled());
    EXPECT_EQ(TouchScreenControlInput::Singleton(), nullptr);
}

// ---- choosing the device ----

TEST_F(TouchInputTest, APhoneBindsTheTouchInputAndTheGamepadPlaysBesideIt) {
    // The rig reports Android, which makes the game choose touch. The desktop object is built
    // inactive and stays so until a gamepad appears.
    Bind(true);
    EXPECT_TRUE(touch->isActiveAndEnabled());
    EXPECT_EQ(touch->firstPersonController.get(), controller);
    // The desktop device wakes only while a gamepad is connected, sharing the record.
    Engine::SceneObject* desktopObject = &manager->defaultInput->sceneObject();
    EXPECT_FALSE(desktopObject->activeSelf());
    In().GamepadConnected(0);
    Step();
    ASSERT_TRUE(desktopObject->activeSelf());
    EXPECT_TRUE(manager->defaultInput->SharesRecordWithTouch);

    Down(0, PadPoint());
    Move(0, PadPoint() + Vector2{0, 150});
    Down(1, Centre(touch->FireNonRot.get()));
    // Several frames pass with the gamepad at rest. Both devices write to one record, so a zero
    // written by the idle one would wipe out the fingers' values.
    Step(3);
    EXPECT_NEAR(Record().moveDirection().z, 0.5f, 1e-4f) << "an idle gamepad leaves the touch values alone";
    EXPECT_TRUE(Record().IsTriggerPulled());
    Up(1, Centre(touch->FireNonRot.get()));
    Up(0, PadPoint());
    // The fingers are lifted first, so the values below can come only from the gamepad. Its stick
    // axis points down, so -1 on LeftY is full speed forward.
    In().GamepadAxisMoved(0, Engine::GamepadAxis::TriggerRight, 1);
    In().GamepadAxisMoved(0, Engine::GamepadAxis::LeftY, -1);
    Step();
    EXPECT_TRUE(Record().IsTriggerPulled()) << "the gamepad fires";
    EXPECT_NEAR(Record().moveDirection().z, 1, 1e-4f);
    In().GamepadDisconnected(0);
    Step();
    EXPECT_FALSE(desktopObject->activeSelf());
}

// A respawn must redirect the existing HUD without rebuilding it. Yaw() reads the rig's first
// body, so the new player's turn is measured on its own transform.
TEST_F(TouchInputTest, ANewLocalPlayerTakesOverTheBoundInput) {
    Bind();
    Engine::SceneObject* next = Engine::SceneObject::Create("Player (respawned)");
    Engine::SceneObject* eye = Engine::SceneObject::Create("Camera", &next->transform());
    auto* second = next->AddComponent<FirstPersonController>();
    second->cameraTransform = &eye->transform();
    manager->SetFirstPersonController(second);
    Down(1, LookPoint());
    Move(1, LookPoint() + Vector2{100, 0});
    EXPECT_NEAR(Engine::Mathf::DeltaAngle(0, next->transform().localEulerAngles().y), 70, 1e-2f);
    EXPECT_NEAR(Yaw(), 0, 1e-3f) << "the old body is left alone";
}

TEST_F(TouchInputTest, TouchCanBeForcedOnADesktop) {
    struct Case {
        bool stored, forcedForThisRun, touchActive;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    // Replaces the phone's system name before Bind, so that touch is not chosen by platform and
    // depends on the two switches alone.
    peer.Device().operatingSystem = "Linux 6.1";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", for this run " << c.forcedForThisRun);
        // Both switches are written on every pass, so nothing carries over: the third pass sets
        // the stored one back to 0 and shows that the switch for this run is enough. Each Bind
        // then builds a new controller and HUD.
        peer.Prefs().SetInt(GameControllerManager::ForceTouchInputKey, c.stored ? 1 : 0);
        GameControllerManager::ForceTouchInputForThisRun(c.forcedForThisRun);
        Bind(true);
        Engine::SceneObject* desktopObject = &manager->defaultInput->sceneObject();
        EXPECT_EQ(touch->isActiveAndEnabled(), c.touchActive);
        EXPECT_TRUE(desktopObject->activeSelf()) << "keyboard and mouse work either way";
        EXPECT_EQ(manager->defaultInput->SharesRecordWithTouch, c.touchActive);
    }
}

// Touch, mouse and stick all turn the same view, so each has to continue from where the last one
// left it; a device that kept its own angle would throw the view back when it next moved.
TEST_F(TouchInputTest, BesideTouchTheMouseLooksOnlyOnceLockedAndTheStickTurnsOnFromTheTouchedView) {
    peer.Device().operatingSystem = "Linux 6.1";
    GameControllerManager::ForceTouchInputForThisRun(true);
    Bind(true);
    ASSERT_TRUE(manager->defaultInput->SharesRecordWithTouch);
    EXPECT_FALSE(Engine::Input::cursorLocked()) << "the cursor starts free beside the touch controls";

    Down(1, LookPoint());
    Move(1, LookPoint() + Vector2{100, 0});
    Up(1, LookPoint() + Vector2{100, 0});
    EXPECT_NEAR(Yaw(), 70, 1e-2f);
    In().MouseMoveRelative({40, 0});
    Step();
    EXPECT_NEAR(Yaw(), 70, 1e-2f) << "a free cursor does not turn the view";

    In().GamepadConnected(0);
    In().GamepadAxisMoved(0, Engine::GamepadAxis::RightX, 1);
    Step();
    // One frame of full stick adds a few degrees to the 70° left by the finger. Starting from an
    // angle of its own would land near 0.
    EXPECT_GT(Yaw(), 70) << "the stick turns on from where the touch left the view";
    EXPECT_LT(Yaw(), 75);
    // The stick is centred before the mouse is measured, so that `before` holds still and the
    // mouse accounts for the whole difference.
    In().GamepadAxisMoved(0, Engine::GamepadAxis::RightX, 0);
    Step();

    // Pressed and released within one frame; the press must still register, and here it locks the
    // free cursor.
    In().KeyDown(Engine::KeyCode::Escape);
    In().KeyUp(Engine::KeyCode::Escape);
    Step();
    EXPECT_TRUE(Engine::Input::cursorLocked());
    const float before = Yaw();
    In().MouseMoveRelative({10, 0});
    Step();
    // 10 units of mouse travel turn 15°, 1.5° each, added to the current view.
    EXPECT_NEAR(Yaw(), before + 15, 1e-2f) << "a locked mouse looks";
}

struct WidePhoneTest : TouchFixture {
    WidePhoneTest() : TouchFixture(2400, 1080) {}
};

TEST_F(WidePhoneTest, ButtonsStayInsideTheSafeArea) {
    Bind();
    const Vector2 fireNonRot = Centre(touch->FireNonRot.get()), fire = Centre(touch->Fire.get());
    peer.Display().safeArea = {120, 0, 90, 40};  // a camera hole on the left, rounded corners
    Step(2);
    // Each button moves in by the inset of its own side: the left one by 120 px, the right one by
    // 90 px. The height does not change.
    EXPECT_NEAR(Centre(touch->FireNonRot.get()).x, fireNonRot.x + 120, 0.01f);
    EXPECT_NEAR(Centre(touch->FireNonRot.get()).y, fireNonRot.y, 0.01f);
    EXPECT_NEAR(Centre(touch->Fire.get()).x, fire.x - 90, 0.01f);
    // The centre is read again after the shift, so the touch lands where the button is now.
    Down(0, Centre(touch->Fire.get()));
    EXPECT_TRUE(Record().IsTriggerPulled()) << "the hit area moved with the button";
}

}  // namespace
}  // namespace Korvane::Tessary::Control
