/*
 * Feeds raw keyboard, mouse, gamepad and touch events into InputState and checks what game code
 * reads back. Events are queued and take effect in the next BeginFrame, which also advances
 * smoothed axes by its time step and ends the edges of the frame before. The tests therefore
 * alternate between sending events and calling BeginFrame. The last three go through the static
 * Input functions, which act on the state of the current peer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/input/InputState.h"

using namespace Korvane::Engine;

namespace {
constexpr float Frame = 1.f / 60.f;
}

TEST(InputState, KeyEdgesLastExactlyOneFrame) {
    InputState in;
    in.KeyDown(KeyCode::R);
    EXPECT_FALSE(in.GetKey(KeyCode::R)) << "events wait for the next frame";
    in.BeginFrame(Frame);
    EXPECT_TRUE(in.GetKey(KeyCode::R));
    EXPECT_TRUE(in.GetKeyDown(KeyCode::R));
    // The repeat goes into keyPresses but raises no second edge, so holding a key can repeat a
    // letter in a text field without firing an action again.
    in.KeyDown(KeyCode::R, /*repeat=*/true);
    in.BeginFrame(Frame);
    EXPECT_TRUE(in.GetKey(KeyCode::R));
    EXPECT_FALSE(in.GetKeyDown(KeyCode::R)) << "a key repeat is not a new press";
    ASSERT_EQ(in.keyPresses().size(), 1u) << "but text editing sees it";
    in.KeyUp(KeyCode::R);
    in.BeginFrame(Frame);
    EXPECT_FALSE(in.GetKey(KeyCode::R));
    EXPECT_TRUE(in.GetKeyUp(KeyCode::R));
    in.BeginFrame(Frame);
    EXPECT_FALSE(in.GetKeyUp(KeyCode::R));
}

// A quick tap may begin and end between two frames. Both edges are reported then although the key
// is no longer held, so code that asks only GetKey misses it.
TEST(InputState, PressAndReleaseInOneFrameStillShowsThePress) {
    InputState in;
    in.KeyDown(KeyCode::Alpha3);
    in.KeyUp(KeyCode::Alpha3);
    in.BeginFrame(Frame);
    EXPECT_TRUE(in.GetKeyDown(KeyCode::Alpha3));
    EXPECT_TRUE(in.GetKeyUp(KeyCode::Alpha3));
    EXPECT_FALSE(in.GetKey(KeyCode::Alpha3));
}

TEST(InputState, RawAxesFromKeysAndGamepad) {
    InputState in;
    in.KeyDown(KeyCode::D);
    in.KeyDown(KeyCode::UpArrow);
    in.BeginFrame(Frame);
    EXPECT_EQ(in.GetAxisRaw("Horizontal"), 1.f);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), 1.f);
    // Right is still held, so the axis adds +1 and -1.
    in.KeyDown(KeyCode::A);  // both directions cancel out
    in.BeginFrame(Frame);
    EXPECT_EQ(in.GetAxisRaw("Horizontal"), 0.f);
    // All keys are let go so that the values below can come only from the pad.
    in.KeyUp(KeyCode::A);
    in.KeyUp(KeyCode::D);
    in.KeyUp(KeyCode::UpArrow);
    in.GamepadConnected(7);
    // The stick reports up as negative while the axis counts up as positive, so the sign is
    // turned: -1 reads as 1.
    in.GamepadAxisMoved(7, GamepadAxis::LeftY, -1.f);  // stick pushed up
    in.GamepadAxisMoved(7, GamepadAxis::LeftX, 0.1f);  // inside the dead zone
    in.BeginFrame(Frame);
    EXPECT_FLOAT_EQ(in.GetAxisRaw("Vertical"), 1.f);
    EXPECT_EQ(in.GetAxisRaw("Horizontal"), 0.f);
    // The stick was never moved back. Without clearing its last value on disconnect, the player
    // would keep walking.
    in.GamepadDisconnected(7);
    in.BeginFrame(Frame);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), 0.f);
}

TEST(InputState, SmoothedAxisRisesAtSensitivityAndSnapsOnReversal) {
    InputState in;
    in.KeyDown(KeyCode::D);
    in.BeginFrame(0.1f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), 0.3f, 1e-5f);  // 3 units per second
    // Five more steps of 0.3 would reach 1.8, but the axis stops at exactly 1.
    for (int i = 0; i < 5; ++i) in.BeginFrame(0.1f);
    EXPECT_EQ(in.GetAxis("Horizontal"), 1.f);
    in.KeyUp(KeyCode::D);
    in.KeyDown(KeyCode::A);
    // Starts from 1: the snap sets it to 0 first, and then 3 * 0.1 moves it to -0.3. Without the
    // snap it would read 0.7.
    in.BeginFrame(0.1f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), -0.3f, 1e-5f) << "snap drops to 0 before moving the other way";
    in.KeyUp(KeyCode::A);
    // With no key held the value falls back toward 0: -0.3 + 3 * 0.05 = -0.15.
    in.BeginFrame(0.05f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), -0.15f, 1e-5f);  // gravity 3 per second
}

TEST(InputState, MouseAxesButtonsAndWheel) {
    InputState in;
    // Gives the mouse a known position, so that the movement below is measured from (100, 100).
    in.MouseMove({100, 100});
    in.BeginFrame(Frame);
    in.MouseMove({130, 90});
    // Two moves in one frame add up: x goes from 100 to 140 and y from 100 to 80.
    in.MouseMove({140, 80});
    in.MouseWheel(-1);
    in.MouseButtonDown(0, {140, 80});
    in.BeginFrame(Frame);
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 4.f);   // 40 px × 0.1
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse Y"), -2.f);  // y grows upward
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse ScrollWheel"), -0.1f);
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_EQ(in.mousePosition(), (Vector2{140, 80}));
    // Feeds the axes only, as a locked cursor needs: -5 * 0.1 = -0.5.
    in.MouseMoveRelative({-5, 3});  // relative mode: position stays
    in.BeginFrame(Frame);
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), -0.5f);
    EXPECT_EQ(in.mousePosition(), (Vector2{140, 80}));
    EXPECT_TRUE(in.GetMouseButton(0));
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    // Wheel movement counts for a single frame and isn't carried over.
    EXPECT_EQ(in.GetAxis("Mouse ScrollWheel"), 0.f);
}

TEST(InputState, NamedButtonsFromKeysOrPad) {
    InputState in;
    in.GamepadConnected(1);
    in.GamepadButtonDown(1, GamepadButton::South);
    in.KeyDown(KeyCode::LeftShift);
    in.BeginFrame(Frame);
    EXPECT_TRUE(in.GetButton("Jump"));
    EXPECT_TRUE(in.GetButtonDown("Jump"));
    EXPECT_TRUE(in.GetButton("Fire3"));
    // The button is the union of its bindings. Its up edge comes only when the last of them is
    // released, so changing hands doesn't end the press.
    in.KeyDown(KeyCode::Space);  // a second binding of Jump, then the pad lets go
    in.GamepadButtonUp(1, GamepadButton::South);
    in.BeginFrame(Frame);
    EXPECT_TRUE(in.GetButton("Jump"));
    EXPECT_FALSE(in.GetButtonUp("Jump")) << "still held through the space bar";
    // An unknown name reads as not pressed and doesn't throw.
    EXPECT_FALSE(in.GetButton("No Such Button"));
    EXPECT_FALSE(in.HasAxis("No Such Button"));
}

TEST(InputState, TouchPhasesFollowTheFinger) {
    InputState in;
    in.TouchBegan(0, {10, 20});
    in.BeginFrame(Frame);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.GetTouch(0).fingerId, 0);
    // A finger with no new event turns from Began to Stationary by itself.
    in.BeginFrame(Frame);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    in.TouchMoved(0, {15, 30});
    in.TouchBegan(1, {500, 500});
    in.BeginFrame(Frame);
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, (Vector2{5, 10}));
    EXPECT_EQ(in.GetTouch(1).phase, TouchPhase::Began);
    // A finished touch stays in the list for one frame so that its last phase can be read, and is
    // gone in the frame after.
    in.TouchEnded(0, {15, 30});
    in.TouchCanceled(1);
    in.BeginFrame(Frame);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(1).phase, TouchPhase::Canceled);
    in.BeginFrame(Frame);
    EXPECT_EQ(in.touchCount(), 0);
}

// A touch has one phase per frame, so the end of a quick tap is held back for one frame. Reporting
// only Ended would hide the start from code that waits for Began.
TEST(InputState, TapWithinOneFrameShowsBeganThenEnded) {
    InputState in;
    in.TouchBegan(3, {1, 1});
    in.TouchEnded(3, {1, 1});
    in.BeginFrame(Frame);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    in.BeginFrame(Frame);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    in.BeginFrame(Frame);
    EXPECT_EQ(in.touchCount(), 0);
}

TEST(InputState, FocusLossReleasesEverything) {
    InputState in;
    in.KeyDown(KeyCode::W);
    in.MouseButtonDown(1, {});
    in.TouchBegan(0, {5, 5});
    in.BeginFrame(Frame);
    // Queued like other events: the releases show after the next BeginFrame. The touch ends as
    // Canceled, not Ended, so it isn't taken for a tap.
    in.ReleaseAll();
    in.BeginFrame(Frame);
    EXPECT_FALSE(in.GetKey(KeyCode::W));
    EXPECT_TRUE(in.GetKeyUp(KeyCode::W));
    EXPECT_TRUE(in.GetMouseButtonUp(1));
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), 0.f);
}


TEST(Input, EachPeerHasItsOwnStateAdvancedBeforeUpdate) {
    Peer host({"host"}), client({"client"});
    host.AddSystem(std::make_unique<InputSystem>());
    // The slot is already filled, so the second system is refused instead of replacing the first
    // along with its state.
    EXPECT_THROW(host.AddSystem(std::make_unique<InputSystem>()), std::logic_error) << "one system a slot";
    client.AddSystem(std::make_unique<InputSystem>());
    {
        // The scope picks whose state Input::state() returns. It must close before the client is
        // looked at, or the host would be read again.
        PeerScope scope(host);
        Input::state().KeyDown(KeyCode::Space);
    }
    // RunFrame advances the input of its own peer, with no call to BeginFrame here.
    host.RunFrame(Frame);
    client.RunFrame(Frame);
    {
        PeerScope scope(host);
        EXPECT_TRUE(Input::GetButtonDown("Jump"));
    }
    {
        PeerScope scope(client);
        EXPECT_FALSE(Input::GetButton("Jump"));
    }
}

// Two reads through different functions share a single error line, so a wrong name read every
// frame doesn't flood the log.
TEST(Input, UnknownAxisLogsOnceAndReadsZero) {
    Peer peer({"p"});
    PeerScope scope(peer);
    LogCapture log;
    EXPECT_EQ(Input::GetAxis("Throttle"), 0.f);
    EXPECT_FALSE(Input::GetButton("Throttle"));
    EXPECT_EQ(log.Count("\"Throttle\" is not set up", LogLevel::Error), 1u);
}

TEST(Input, CursorLockHidesTheCursor) {
    Peer peer({"p"});
    PeerScope scope(peer);
    Input::SetCursorLocked(true);
    EXPECT_TRUE(Input::cursorLocked());
    // Locking hides the cursor and unlocking shows it again, so callers need no separate call for
    // visibility.
    EXPECT_FALSE(Input::state().cursorVisible);
    Input::SetCursorLocked(false);
    EXPECT_TRUE(Input::state().cursorVisible);
}
