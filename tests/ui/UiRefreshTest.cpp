// The UI system skips refreshing a canvas whose tree is as its last refresh left it. Each case changes a
// settled tree in one way between two frames and checks that the next frame shows it, as a refresh of
// every canvas every frame would: the change takes effect, and a full refresh afterwards changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/ScrollView.h"
#include "tests/ui/UiTestFixture.h"

namespace UiTest {

namespace {

// One change to the settled tree and how to observe it. AChangeShowsTheNextFrame reads `probe`,
// applies `change`, runs `frames` frames and reads `probe` again, and `moves` says whether the two
// readings must differ or match. Writing `struct RefreshFixture&` inside the signatures also
// declares that type in the enclosing namespace, which is needed because the fixture's own base
// list names RefreshCase in turn.
struct RefreshCase {
    std::string name;
    std::function<void(struct RefreshFixture&)> change;
    std::function<float(struct RefreshFixture&)> probe;
    bool moves = true;  // the probe's value changes; false: it stays (the refresh undoes the change)
    std::function<void(struct RefreshFixture&)> prepare = {};  // before the tree settles
    // Frames until it shows: a layout that resizes an element moves what is anchored inside it a frame
    // later, as every refresh keeps anchors before it lays out.
    int frames = 1;
};

// The tree that every case runs on. The using-declarations make the UiFixture members public here,
// because the lambdas in kCases reach them from outside the class. The element pointers below are
// null until Build() fills them, so it has to run before any probe or change.
struct RefreshFixture : UiFixture, ::testing::WithParamInterface<RefreshCase> {
    using UiFixture::CenterOf;
    using UiFixture::Frame;
    using UiFixture::in;
    using UiFixture::canvas;
    using UiFixture::peer;
    using UiFixture::root;
    using UiFixture::ui;
    // A row laid out by a horizontal layout, a control under a group, an element in the window's corner,
    // two images on top of each other, a slider and a switch, and a second canvas over part of it all.
    void Build() {
        rowRect = CreateUiObject("Row", root);
        rowRect->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 300}, {1400, 100});
        row = rowRect->sceneObject().AddComponent<HorizontalLayoutGroup>();
        // The layout sets its children's widths, so a longer label or another preferred width
        // pushes along the siblings after it. That is why cases change one child and probe a later
        // one.
        row->childControlWidth = true;
        row->spacing = 10;
        label = CreateText(rowRect, "Short", Theme::FontSize, {200, 60});
        box = CreateImage(rowRect, "Box", {100, 100});
        boxElement = box->sceneObject().AddComponent<LayoutElement>();
        boxElement->preferredWidth = 150;
        button = CreateButton(rowRect, "Go", {200, 96});

        RectTransform* holder = CreateUiObject("Holder", root);
        holder->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {400, 120});
        group = holder->sceneObject().AddComponent<CanvasGroup>();
        grouped = CreateButton(holder, "Grouped");

        corner = CreateImage(root, "Corner", {100, 100});
        // Anchored and pivoted at the top right, so its right edge stays 20 units inside the
        // window's and follows a resize.
        RT(corner).Place({1, 1}, {1, 1}, {1, 1}, {-20, -20}, {100, 100});

        under = CreateImage(root, "Under", {200, 200});
        RT(under).SetAnchoredPosition({-600, -200});
        over = CreateImage(root, "Over", {200, 200});
        RT(over).SetAnchoredPosition({-600, -200});

        slider = CreateSlider(root, 0, 10);
        RT(slider).SetAnchoredPosition({300, -200});
        // The value must be above the minimum for SliderRange to show: 5 of 0 to 10 is halfway,
        // and with a maximum of 20 it is a quarter of the way. At 0 the handle would stay at the
        // same end for both ranges.
        slider->SetValueWithoutNotify(5);
        toggle = CreateSwitch(root);
        RT(toggle).SetAnchoredPosition({300, -350});

        overlay = CreateCanvas("Overlay", 5);
        cover = CreateImage(overlay->sceneObject().GetComponent<RectTransform>(), "Cover", {200, 200});
        RT(cover).SetAnchoredPosition({-600, -200});
        // Shrunk so that it leaves part of the stack below it uncovered: it spans x 310 to 410 and
        // y 290 to 390, while Under and Over span 260 to 460 and 240 to 440. Cases about the
        // overlay canvas grow it back to 200 in `prepare`.
        RT(cover).SetSizeDelta({100, 100});

        clipHolder = CreateUiObject("ClipHolder", root);
        // Has no size of its own and serves only as a parent, so MaskParentMoved can shift the
        // mask without touching the viewport's own position.
        clipHolder->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {0, 0});
        viewport = CreateUiObject("Viewport", clipHolder);
        // Centred at (1560, 840) in the window, so it shows y 740 to 940. The mask cases point at
        // (1560, 540), which is outside until the viewport or its holder moves down by 300.
        viewport->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 300}, {200, 200});
        viewport->sceneObject().AddComponent<RectMask>();
        inside = CreateImage(viewport, "Inside", {400, 400});
        hidden = CreateImage(viewport, "Hidden", {100, 100});
        RT(hidden).SetAnchoredPosition({1000, 0});  // wholly outside: not even listed

        // Runs once all elements exist, so it may use any of them, and before the frames below, so
        // its effects count as part of the settled state and not as the change under test.
        if (GetParam().prepare) GetParam().prepare(*this);
        // One frame is not enough, since elements anchored inside a laid-out control follow a
        // frame late. If the tree were still moving, the first probe would record a passing value
        // and the comparison would prove nothing.
        for (int i = 0; i < 4; ++i) Frame();
    }

    float LeftOf(Component* c) {
        Vector3 w[4];
        RT(c).GetWorldCorners(w);
        return w[0].x;
    }
    float RightOf(Component* c) {
        Vector3 w[4];
        RT(c).GetWorldCorners(w);
        return w[2].x;
    }
    // Which of the stacked images a pointer on them hits: 0 over, 1 under, 2 the cover, 3 another.
    float StackHit() {
        // The point is (430, 410): inside the 200-unit images, which reach 460 and 440, but
        // outside the small cover, which ends at 410 and 390. The settled answer is therefore 0,
        // or 2 once a case has enlarged the cover.
        Graphic* g = ui->Raycast({960 - 600 + 70, 540 - 200 + 70});  // beside the cover while it is small
        return g == over ? 0.f : g == under ? 1.f : g == cover ? 2.f : 3.f;
    }

    // What the canvases show: every element's corners, every graphic's colours, and what a grid of
    // pointers hits.
    struct Shown {
        // Eight floats for each rect, then four for each graphic, one canvas after the other. An
        // element that appears or disappears changes the length, so it fails the comparison as
        // well.
        std::vector<float> values;
        std::vector<const Graphic*> hits;
        // Compares floats exactly and graphics by address, so a refresh that shifts anything even
        // by a rounding step counts as a change.
        bool operator==(const Shown&) const = default;
    };
    Shown Show() {
        Shown s;
        for (Canvas* c : {canvas, overlay}) {
            for (RectTransform* rt : c->sceneObject().GetComponentsInChildren<RectTransform>()) {
                Vector3 w[4];
                rt->GetWorldCorners(w);
                for (const Vector3& p : w) s.values.insert(s.values.end(), {p.x, p.y});
            }
            for (Graphic* g : c->sceneObject().GetComponentsInChildren<Graphic>())
                s.values.insert(s.values.end(), {g->stateTint.r, g->stateTint.a, g->color.r, g->color.g});
        }
        // 48 by 27 points, 1296 raycasts. They catch stale hit lists and clipping, which corners
        // and colours alone would not reveal.
        for (int x = 0; x < 1920; x += 40)
            for (int y = 0; y < 1080; y += 40) s.hits.push_back(ui->Raycast({static_cast<float>(x), static_cast<float>(y)}));
        return s;
    }

    HorizontalLayoutGroup* row = nullptr;
    RectTransform* rowRect = nullptr;
    Text* label = nullptr;
    Image* box = nullptr;
    LayoutElement* boxElement = nullptr;
    Button *button = nullptr, *grouped = nullptr;
    CanvasGroup* group = nullptr;
    // `badge` is created only by the `prepare` of AnchoredInAResizedControl and stays null in the
    // other cases.
    Image *corner = nullptr, *under = nullptr, *over = nullptr, *cover = nullptr, *badge = nullptr;
    Slider* slider = nullptr;
    Switch* toggle = nullptr;
    Canvas* overlay = nullptr;
    RectTransform *clipHolder = nullptr, *viewport = nullptr;
    Image* inside = nullptr;  // larger than its masked viewport
    Image* hidden = nullptr;  // outside it
};

using F = RefreshFixture;

// Entries are positional: name, change, probe, moves, prepare, frames. Setting a later field means
// spelling out the ones before it. Where a change removes or hides an element, the probe reads a
// neighbour instead.
const RefreshCase kCases[] = {
    {"TextReLaysOutItsRow", [](F& f) { f.label->SetText("A much longer label"); }, [](F& f) { return f.LeftOf(f.box); }},
    {"FontSizeReLaysOutItsRow", [](F& f) { f.label->fontSize = 70; }, [](F& f) { return f.LeftOf(f.box); }},
    {"LayoutSpacing", [](F& f) { f.row->spacing = 40; }, [](F& f) { return f.LeftOf(f.box); }},
    {"LayoutPadding", [](F& f) { f.row->paddingLeft = 30; }, [](F& f) { return f.LeftOf(f.label); }},
    {"PreferredWidth", [](F& f) { f.boxElement->preferredWidth = 400; }, [](F& f) { return f.LeftOf(f.button); }},
    {"IgnoreLayout", [](F& f) { f.boxElement->ignoreLayout = true; }, [](F& f) { return f.LeftOf(f.button); }},
    {"ParentRectResized", [](F& f) { f.rowRect->SetSizeDelta({1600, 100}); }, [](F& f) { return f.LeftOf(f.label); }},
    {"ChildDeactivated", [](F& f) { f.label->sceneObject().SetActive(false); }, [](F& f) { return f.LeftOf(f.box); }},
    {"ChildDestroyed", [](F& f) { Object::Destroy(&f.label->sceneObject()); }, [](F& f) { return f.LeftOf(f.box); }},
    {"ChildMovedOut", [](F& f) { f.label->transform().SetParent(&f.root->transform()); }, [](F& f) { return f.LeftOf(f.box); }},
    {"ChildAdded",
     [](F& f) {
         CreateText(f.rowRect, "Second", Theme::FontSize, {200, 60});
         // The new text was appended last; moving the box and then the button behind it gives
         // label, Second, box, button, so the probed box has a new element before it.
         f.box->transform().SetAsLastSibling();
         f.button->transform().SetAsLastSibling();
     },
     [](F& f) { return f.LeftOf(f.box); }},
    {"AnchoredInAResizedControl", [](F& f) { f.button->sceneObject().GetComponent<LayoutElement>()->preferredWidth = 400; },
     [](F& f) { return f.LeftOf(f.badge) - f.LeftOf(f.button); }, false,
     [](F& f) {
         // The change looks this component up with GetComponent, so it has to be added here.
         f.button->sceneObject().AddComponent<LayoutElement>()->preferredWidth = 200;
         f.badge = CreateImage(&RT(f.button), "Badge", {20, 20});
         // Pinned 5 units from the button's left edge. The probe measures that gap, which must
         // still be 5 after the button grows from 200 to 400.
         RT(f.badge).Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {5, 0}, {20, 20});
     },
     2},
    {"ChildMovedByCode", [](F& f) { f.button->transform().SetLocalPosition({-900, 0, 0}); },
     [](F& f) { return f.LeftOf(f.button); }, false},
    {"CanvasMovedByCode", [](F& f) { f.canvas->transform().SetLocalPosition({100, 0, 0}); },
     [](F& f) { return f.RightOf(f.corner); }, false,
     [](F& f) { Object::Destroy(&f.clipHolder->sceneObject()); }},  // the mask would see the move too
    {"WindowResized", [](F& f) { f.peer->Display().SetResolution(1280, 720, false); },
     [](F& f) { return f.RightOf(f.corner); }},
    {"ReferenceResolution", [](F& f) { f.canvas->referenceResolution = {1280, 720}; },
     [](F& f) { return f.RightOf(f.corner) - f.LeftOf(f.corner); }},
    {"ControlNotInteractable", [](F& f) { f.button->interactable = false; },
     [](F& f) { return f.button->targetGraphic->stateTint.a; }},
    {"ControlNotInteractableDimsItsLabel", [](F& f) { f.button->interactable = false; },
     [](F& f) { return f.button->label->stateTint.a; }},
    {"ControlInteractableAgainLightsItsLabel", [](F& f) { f.button->interactable = true; },
     [](F& f) { return f.button->label->stateTint.a; }, true, [](F& f) { f.button->interactable = false; }},
    {"GroupNotInteractable", [](F& f) { f.group->interactable = false; },
     [](F& f) { return f.grouped->targetGraphic->stateTint.a; }},
    {"GroupNotInteractableDimsLabels", [](F& f) { f.group->interactable = false; },
     [](F& f) { return f.grouped->label->stateTint.a; }},
    {"GroupDisabled", [](F& f) { f.group->SetEnabled(false); },
     [](F& f) { return f.grouped->targetGraphic->stateTint.a; }, true, [](F& f) { f.group->interactable = false; }},
    {"ControlPressed",
     [](F& f) {
         // The touch only begins and is never released, so the button is still held when the
         // test's own frame refreshes its tint.
         f.in().TouchBegan(0, f.CenterOf(f.grouped));
         f.Frame();  // the press lands after that frame's refresh
     },
     [](F& f) { return f.grouped->targetGraphic->stateTint.r; }},
    {"SliderRange", [](F& f) { f.slider->maxValue = 20; }, [](F& f) { return f.LeftOf(f.slider->handleRect.get()); }},
    {"SwitchColour", [](F& f) { f.toggle->offColor = {1, 0, 0, 1}; }, [](F& f) { return f.toggle->track->color.r; }},
    {"SiblingOrder", [](F& f) { f.under->transform().SetAsLastSibling(); }, [](F& f) { return f.StackHit(); }},
    {"ImageAdded", [](F& f) { CreateImage(f.root, "Above", {200, 200})->rectTransform().SetAnchoredPosition({-600, -200}); },
     [](F& f) { return f.StackHit(); }},
    {"MaskMoved", [](F& f) { f.viewport->SetAnchoredPosition({600, 0}); },
     [](F& f) { return f.ui->Raycast({960 + 600, 540}) == f.inside ? 1.f : 0.f; }},
    {"MaskParentMoved", [](F& f) { f.clipHolder->transform().SetLocalPosition({0, -300, 0}); },
     [](F& f) { return f.ui->Raycast({960 + 600, 540}) == f.inside ? 1.f : 0.f; }},
    {"MaskedElementMovedIntoView", [](F& f) { f.hidden->transform().SetLocalPosition({0, 0, 0}); },
     [](F& f) { return f.ui->Raycast({960 + 600, 540 + 300}) == f.hidden ? 1.f : 0.f; }},
    {"CanvasSortingOrder", [](F& f) { f.overlay->sortingOrder = -1; }, [](F& f) { return f.StackHit(); }, true,
     [](F& f) { RT(f.cover).SetSizeDelta({200, 200}); }},
    {"CanvasAdded",
     [](F&) {
         // Sorted at 30, above the overlay's 5, so its sheet takes the pointer and StackHit() goes
         // from 0 to 3.
         Canvas* top = CreateCanvas("Top", 30);
         CreatePanel(top->sceneObject().GetComponent<RectTransform>(), "Sheet");
     },
     [](F& f) { return f.StackHit(); }},
    {"CanvasDisabled", [](F& f) { f.overlay->SetEnabled(false); }, [](F& f) { return f.StackHit(); }, true,
     [](F& f) { RT(f.cover).SetSizeDelta({200, 200}); }},
};

}  // namespace

TEST_P(RefreshFixture, AChangeShowsTheNextFrame) {
    const RefreshCase& c = GetParam();
    Build();
    const float before = c.probe(*this);
    c.change(*this);
    for (int i = 0; i < c.frames; ++i) Frame();
    const float after = c.probe(*this);
    if (c.moves) EXPECT_NE(after, before) << "the change did not show";
    else EXPECT_EQ(after, before) << "the refresh did not undo the change";
    // Taken before the forced refresh with no frame in between, so a difference means the frame
    // had skipped work that was still due. This catches stale elements that the case's own probe
    // does not look at.
    const Shown shown = Show();
    ui->Refresh();
    EXPECT_TRUE(shown == Show()) << "a full refresh changed what the frame left";
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(UiRefresh, RefreshFixture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefreshCase>& param) { return param.param.name; });

}  // namespace UiTest
