/*
 * Exercises the UI painter in two ways: text is measured without any window, and shapes and text
 * are drawn into an offscreen GL window whose pixels are then read back. The measuring tests skip
 * InitGraphics, which only the drawing test needs. That one clears the target, draws between
 * BeginFrame and EndFrame, and samples pixels afterwards, with y counted upwards.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "GlTestContext.h"
#include "engine/ui/UiGeometry.h"
#include "engine/ui/UiPainter.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;

TEST(UiPainter, MissingFontFallsBackToTheBuiltInOneAndStillMeasures) {
    FontOptions options;
    options.path = "/nonexistent/Nothing.ttf";
    UiPainter painter(options);
    EXPECT_NE(painter.fontError().find("/nonexistent/Nothing.ttf"), std::string::npos);
    EXPECT_GT(painter.MeasureText("Hello", 26).x, 0);
}

// ImGui makes the first context made current; dropping that painter must not leave it current, freed.
TEST(UiPainter, ADroppedPainterLeavesImGuiNoFreedContext) {
    // With a context left current by an earlier test, the first painter's would not become current
    // and made would point at the wrong one.
    ImGui::SetCurrentContext(nullptr);
    auto first = std::make_unique<UiPainter>();
    ImGuiContext* made = ImGui::GetCurrentContext();
    ASSERT_NE(made, nullptr);
    UiPainter second;
    first.reset();
    EXPECT_NE(ImGui::GetCurrentContext(), made);
    UiPainter third;
    EXPECT_GT(third.MeasureText("Hello", 26).x, 0);
    EXPECT_GT(second.MeasureText("Hello", 26).x, 0);
}

TEST(UiPainter, DejaVuMeasuresProportionally) {
    UiPainter painter;
    ASSERT_EQ(painter.fontError(), "");
    Vector2 small = painter.MeasureText("Death Match", 24), big = painter.MeasureText("Death Match", 48);
    EXPECT_NEAR(big.x, small.x * 2, 1.0f);
    // Both strings have three letters, so a monospaced face would give equal widths here.
    EXPECT_GT(painter.MeasureText("WWW", 24).x, painter.MeasureText("iii", 24).x);
}

TEST(UiPainter, DrawsFilledShapesAndTextOffscreen) {
    GlTestContext gl;
    ASSERT_TRUE(gl.ok()) << SDL_GetError();
    UiPainter painter;
    ASSERT_TRUE(painter.InitGraphics(gl.window));
    gl.Clear();
    painter.BeginFrame(gl.width, gl.height, 1.f / 60);

    // A red half-filled (clockwise from the bottom: the left half) square at (100..200, 100..200).
    ImageShapeParams p;
    p.filled = true;
    p.fillMethod = FillMethod::Radial360;
    p.fillAmount = 0.5f;
    std::vector<UiVertex> local;
    BuildImageGeometry({100, 100, 100, 100}, p, local);
    std::vector<ScreenVertex> screen;
    // The rectangle was given in screen pixels already, so positions pass through unscaled; the
    // colour goes to Triangles separately.
    for (const UiVertex& v : local) screen.push_back({v.pos, v.uv});
    painter.Triangles(screen, {1, 0, 0, 1});
    painter.Text("KORVANE", {300, 200}, {600, 300}, 48, {1, 1, 1, 1}, TextAnchor::MiddleCenter, false);
    painter.EndFrame();

    // The square's centre is x 150, so 120 falls in the filled half and 180 in the empty one.
    auto left = gl.Pixel(120, 150), right = gl.Pixel(180, 150), outside = gl.Pixel(50, 50);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 50);
    EXPECT_LT(right[0], 50) << "the right half is not filled";
    EXPECT_LT(outside[0], 50);
    int lit = 0;
    for (int x = 300; x < 600; x += 2)
        for (int y = 200; y < 300; y += 2)
            if (gl.Pixel(x, y)[1] > 128) ++lit;
    EXPECT_GT(lit, 100) << "text drawn inside its box";
    int stray = 0;
    for (int x = 300; x < 600; x += 4)
        if (gl.Pixel(x, 320)[1] > 128) ++stray;
    EXPECT_EQ(stray, 0) << "nothing above the box";
}
