// Frame cost of the widget kit on a busy screen: 64 panels of controls (about 500 graphics), four moving
// touches. Prints the per-frame time of the UI's own work (layout, hit tests, control state) on a headless
// peer, and of a full frame drawn offscreen through the renderer's overlay.
#include <chrono>
#include <string>

#include "bench/common/BenchReport.h"
#include "engine/core/Peer.h"
#include "engine/input/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiOverlay.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "tests/support/OffscreenRenderer.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;

namespace {

// Fills a screen with an 8 by 8 grid of controls and measures the mean frame time while four
// touches move over it, first on a peer with no renderer and then on one that draws offscreen.
// BuildScreen and MeasureFrames work on whichever peer is current, so each block opens a scope and
// adds its systems before calling them. One frame runs between building and measuring, so the
// first pass over the new screen is not timed.
void BuildScreen() {
    Canvas* canvas = CreateCanvas("Bench");
    RectTransform* root = canvas->sceneObject().GetComponent<RectTransform>();
    for (int i = 0; i < 64; ++i) {
        RectTransform* cell = CreateUiObject("Cell", root);
        // Cell 10 is column 2 of row 1, at (480, 135). Eight steps of 240 and 135 make 1920 by
        // 1080, and the 230 by 125 size leaves gaps of 10.
        cell->Place({0, 0}, {0, 0}, {0, 0}, {static_cast<float>(i % 8) * 240.f, static_cast<float>(i / 8) * 135.f}, {230, 125});
        HorizontalLayoutGroup* row = cell->sceneObject().AddComponent<HorizontalLayoutGroup>();
        row->childControlWidth = true;
        row->spacing = 4;
        // The panel is a child of the same row as the controls. Without ignoreLayout it would take
        // a slot beside them.
        CreatePanel(cell)->sceneObject().AddComponent<LayoutElement>()->ignoreLayout = true;
        CreateButton(cell, "Go", {60, 60});
        CreateText(cell, "Player " + std::to_string(i), 24);
        Slider* s = CreateSlider(cell, 0, 1, {60, 40});
        // Runs from 0 to 63/64, so every slider has a different value within its range of 0 to 1.
        s->SetValue(static_cast<float>(i) / 64.f);
        Ui::Image* ring = CreateImage(cell, "Ring", {40, 40});
        ring->shape = ImageShape::Ring;
        ring->type = Ui::Image::Type::Filled;
        ring->SetFillAmount(0.7f);
    }
}

double MeasureFrames(Peer& peer, int frames) {
    InputState& in = Input::state();
    // The touches go down once, before the clock starts, at x = 100, 500, 900 and 1300. They are
    // not lifted here, so every timed frame has four held touches.
    for (int f = 0; f < 4; ++f) in.TouchBegan(f, {100.f + 400.f * static_cast<float>(f), 300});
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        // The offsets wrap at 50 across and 30 down, so each path repeats after 150 frames.
        for (int f = 0; f < 4; ++f)
            in.TouchMoved(f, {100.f + 400.f * static_cast<float>(f) + static_cast<float>(i % 50), 300.f + static_cast<float>(i % 30)});
        peer.RunFrame(1.f / 60);
    }
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / frames;
}

}  // namespace

int main() {
    {
        Peer peer({"headless"});
        PeerScope scope(peer);
        // No renderer sets a size here, so the resolution is given directly, equal to the extent
        // of the grid.
        peer.Display().SetResolution(1920, 1080, false);
        peer.AddSystem(std::make_unique<InputSystem>());
        peer.AddSystem(std::make_unique<UiSystem>(peer));
        BuildScreen();
        peer.RunFrame(1.f / 60);
        Korvane::Bench::Report("ui_frame_headless_500_graphics", MeasureFrames(peer, 600), "ms/frame");
    }
    {
        Peer peer({"drawn"});
        PeerScope scope(peer);
        RenderSystem* r = Korvane::TestSupport::AddOffscreenRenderer(peer, 1280, 720);
        // The headless figure has already been printed by now; only the drawn one is lost, and the
        // exit code says so.
        if (!r) return 1;
        peer.AddSystem(std::make_unique<InputSystem>());
        peer.AddSystem(std::make_unique<UiSystem>(peer));
        AttachUiToRenderer(peer, *r);
        BuildScreen();
        peer.RunFrame(1.f / 60);
        // Fewer frames than the headless 600, but both figures are means per frame and can be
        // compared.
        Korvane::Bench::Report("ui_frame_drawn_500_graphics_1280x720", MeasureFrames(peer, 200), "ms/frame");
    }
    return 0;
}
