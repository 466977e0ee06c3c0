// Frame cost of a scrolling list of 10 and of 1,000 rows, drawn offscreen at 1280x720: the recycled list
// (only the visible rows exist) and, for comparison, a plain column with every row as an object (clipped
// and skipped when off screen, but still walked each frame). Each frame scrolls, lays out, draws and is
// finished (glFinish) inside the timed loop.
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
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

RectTransform* MakeRow(RectTransform* parent) {
    Button* b = CreateButton(parent, "", {1200, 110});
    return b->sceneObject().GetComponent<RectTransform>();
}

void BindRow(RectTransform& row, int index) {
    for (Transform* c : row.transform().children())
        if (Text* t = c->sceneObject().GetComponent<Text>()) t->SetText("Row " + std::to_string(index));
}

ScrollRect* BuildList(int rows, bool recycled) {
    RectTransform* root = CreateCanvas("Bench")->sceneObject().GetComponent<RectTransform>();
    ScrollRect* scroll = CreateScrollView(root, {1240, 1000});
    if (recycled) {
        auto* list = scroll->sceneObject().AddComponent<RecyclingList>();
        list->scrollRect = scroll;
        list->cellSize = {1200, 110};
        list->makeRow = MakeRow;
        list->bindRow = BindRow;
        list->SetItemCount(rows);
    } else {
        auto* column = scroll->content->sceneObject().AddComponent<VerticalLayoutGroup>();
        column->spacing = 12;
        column->fitContentHeight = true;
        for (int i = 0; i < rows; ++i) BindRow(*MakeRow(scroll->content.get()), i);
    }
    return scroll;
}

double Measure(int rows, bool recycled, int frames) {
    Peer peer({"bench"});
    PeerScope scope(peer);
    RenderSystem* renderer = Korvane::TestSupport::AddOffscreenRenderer(peer, 1280, 720);
    if (!renderer) return -1;
    peer.AddSystem(std::make_unique<InputSystem>());
    peer.AddSystem(std::make_unique<Ui::UiSystem>(peer));
    AttachUiToRenderer(peer, *renderer);
    ScrollRect* scroll = BuildList(rows, recycled);
    for (int i = 0; i < 60; ++i) peer.RunFrame(1.f / 60);  // shaders compiled, caches warm
    glFinish();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        // Sweeps the whole list back and forth.
        float t = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 0.05f);
        scroll->SetVerticalNormalizedPosition(t);
        peer.RunFrame(1.f / 60);
        glFinish();
    }
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / frames;
}

}  // namespace

int main() {
    // Each 1,000-row figure is compared with the same list of 10 rows.
    for (bool recycled : {true, false}) {
        std::string kind = std::string("ui_scroll_list_") + (recycled ? "recycled_" : "plain_");
        double few = Measure(10, recycled, 300);
        Korvane::Bench::Report(kind + "10_rows_1280x720", few, "ms/frame");
        Korvane::Bench::Report(kind + "1000_rows_1280x720", Measure(1000, recycled, 300), "ms/frame",
                               Korvane::Bench::Comparison{kind + "10_rows_1280x720", few});
    }
    return 0;
}
