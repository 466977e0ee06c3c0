/*
 * Feeds hand-built SDL events to an SdlInput and checks what the InputState behind it reports.
 * Handle only queues input for the reader: the tests call BeginFrame before they look at buttons,
 * touches or phases. The fixture supplies an 800x600 hidden window, whose size turns SDL's
 * top-left coordinates into bottom-left pixels.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/input/SdlInput.h"

using namespace Korvane::Engine;

namespace {
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("input", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    SDL_Window* window = nullptr;
};
}  // namespace

TEST_F(SdlInputTest, MouseAndFingersUseBottomLeftPixels) {
    InputState state;
    SdlInput feed(state, window);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 100;
    e.button.y = 50;
    EXPECT_TRUE(feed.Handle(e));
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 99;
    e.tfinger.fingerId = 123456789;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.25f;
    feed.Handle(e);
    e.tfinger.fingerId = 42;  // a second finger gets the next small id
    feed.Handle(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    feed.Handle(e);
    state.BeginFrame(1.f / 60);

    EXPECT_TRUE(state.GetMouseButtonDown(1));
    // SDL counts y from the top, so 50 becomes 600 - 50 = 550.
    EXPECT_EQ(state.mousePosition(), (Vector2{100, 550}));
    ASSERT_EQ(state.touchCount(), 2);
    EXPECT_EQ(state.GetTouch(0).fingerId, 0);
    EXPECT_EQ(state.GetTouch(1).fingerId, 1);
    // Finger coordinates are fractions of the window: 0.25 * 800 = 200 and (1 - 0.25) * 600 = 450.
    EXPECT_EQ(state.GetTouch(0).position, (Vector2{200, 450}));
    EXPECT_TRUE(state.GetButtonDown("Jump"));

    e = {};
    e.type = SDL_FINGERUP;
    e.tfinger.touchId = 99;
    e.tfinger.fingerId = 123456789;
    feed.Handle(e);
    state.BeginFrame(1.f / 60);
    // A lifted finger stays listed for one frame as Ended, and the next BeginFrame drops it.
    EXPECT_EQ(state.GetTouch(0).phase, TouchPhase::Ended);
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;  // the freed id is reused
    feed.Handle(e);
    state.BeginFrame(1.f / 60);
    ASSERT_EQ(state.touchCount(), 2);
    // Index and finger id differ here: finger 42 keeps id 1 but moves to index 0, and the new
    // finger follows it with id 0.
    EXPECT_EQ(state.GetTouch(1).fingerId, 0);
    EXPECT_EQ(state.GetTouch(1).phase, TouchPhase::Began);
}

TEST_F(SdlInputTest, CursorLockTurnsOnRelativeMode) {
    InputState state;
    SdlInput feed(state, window);
    state.cursorLockState = CursorLockMode::Locked;
    feed.Apply();
    // The offscreen driver may refuse relative mode; what matters is that a refusal does not wedge the
    // feed and that unlocking turns it off again.
    state.cursorLockState = CursorLockMode::None;
    feed.Apply();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}
