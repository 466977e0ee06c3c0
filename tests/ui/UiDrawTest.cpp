#include <SDL.h>

#include "GlTestContext.h"
#include "UiTestFixture.h"

using namespace UiTest;

// The widget tree drawn through the UI system into an offscreen GL window.
TEST_F(UiFixture, DrawsTheTreeWithGroupOpacity) {
    GlTestContext gl(640, 360);
    ASSERT_TRUE(gl.ok()) << SDL_GetError();
    peer->Display().SetResolution(gl.width, gl.height, false);
    ASSERT_TRUE(ui->InitGraphics(gl.window));

    // A green bar filled halfway from the left across the bottom-left quarter of the screen.
    Image* bar = CreateImage(root, "Bar", {960, 540}, {0, 1, 0, 1});
    RT(bar).Place({0, 0}, {0, 0}, {0, 0}, {}, {960, 540});
    bar->type = Image::Type::Filled;
    bar->fillMethod = FillMethod::Horizontal;
    bar->SetFillAmount(0.5f);
    // A white square at the top right under a half-transparent group.
    RectTransform* groupRoot = CreateUiObject("Faded", root);
    groupRoot->Stretch();
    groupRoot->sceneObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    Image* faded = CreateImage(groupRoot, "Square", {480, 270});
    RT(faded).Place({1, 1}, {1, 1}, {1, 1}, {}, {480, 270});
    Image* hidden = CreateImage(root, "Hidden", {1920, 1080}, {1, 0, 0, 1});
    hidden->sceneObject().SetActive(false);

    gl.Clear();
    ui->DrawOverlay(gl.width, gl.height);
    auto filled = gl.Pixel(100, 50), empty = gl.Pixel(260, 50), square = gl.Pixel(600, 340), mid = gl.Pixel(320, 250);
    EXPECT_GT(filled[1], 200);
    EXPECT_LT(empty[1], 30) << "the bar is only half filled";
    EXPECT_NEAR(square[0], 128, 20) << "the group halves the square's opacity";
    EXPECT_LT(mid[0], 30) << "inactive objects draw nothing";
    ui->ShutdownGraphics();
}
