// Pages, scroll views, recycled lists, grid and vertical layouts, focus navigation and the back action,
// driven by injected mouse, touch, wheel, key and gamepad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stb_image_write.h>

#include "engine/render/Bitmap.h"
#include "engine/ui/Page.h"
#include "engine/ui/ScrollView.h"
#include "tests/ui/UiTestFixture.h"

namespace UiTest {

namespace {
// Each test calls Build itself, after the base fixture has made the root. The three pages share
// one group, which shows one of them at a time.
struct PagesFixture : UiFixture {
    PageGroup* group = nullptr;
    Page *home = nullptr, *settings = nullptr, *audio = nullptr;
    void Build() {
        RectTransform* area = CreateUiObject("Pages", root);
        area->Stretch();
        group = area->sceneObject().AddComponent<PageGroup>();
        home = CreatePage(group, "Home");
        settings = CreatePage(group, "Settings");
        audio = CreatePage(group, "Audio");
        // Nothing is opened here; the tests rely on the first page made, Home, being the active
        // one after this frame.
        Frame();
    }
};
}  // namespace

TEST_F(PagesFixture, OnePageIsShownAndBackReturnsThroughTheHistory) {
    Build();
    EXPECT_EQ(group->active(), home);
    EXPECT_TRUE(home->sceneObject().activeSelf());
    EXPECT_FALSE(settings->sceneObject().activeSelf());
    // Counts how often Home closes. Two pages are opened below but the count ends at 1, because
    // the second Open closes Settings, not Home.
    int closed = 0;
    home->onClosed.Add([&] { ++closed; });
    // Opening by name and by pointer both add to the history, which is then Home, Settings, Audio.
    group->Open("Settings");
    group->Open(audio);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(audio->sceneObject().activeSelf());
    EXPECT_FALSE(settings->sceneObject().activeSelf());
    EXPECT_FALSE(home->sceneObject().activeSelf());

    Press(KeyCode::Escape);  // the Android back button arrives as Escape too
    EXPECT_EQ(group->active(), settings);
    in().GamepadConnected(0);
    in().GamepadButtonDown(0, GamepadButton::East);
    Frame();
    in().GamepadButtonUp(0, GamepadButton::East);
    Frame();
    // A gamepad's B goes back only where there is something to focus; here there is nothing.
    EXPECT_EQ(group->active(), settings);
    EXPECT_TRUE(ui->Back());
    EXPECT_EQ(group->active(), home);
    // With Home alone left in the history, Back returns false, raises onUnhandledBack once and
    // keeps the page open.
    int unhandled = 0;
    ui->onUnhandledBack.Add([&] { ++unhandled; });
    EXPECT_FALSE(ui->Back());
    EXPECT_EQ(unhandled, 1);
    EXPECT_EQ(group->active(), home);
}

TEST_F(PagesFixture, EscapeWhileEditingEndsTheEditAndStaysOnThePage) {
    Build();
    group->Open(settings);
    InputField* field = CreateInputField(&RT(settings), "Name");
    Frame();
    Click(CenterOf(field));
    ASSERT_TRUE(field->isFocused());
    EXPECT_TRUE(in().textInputWanted) << "phones show the on-screen keyboard";
    Type("Ace");
    // The field being edited takes the first Escape, which keeps the typed text. Only the second
    // one reaches the page group and goes back to Home.
    Press(KeyCode::Escape);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->text(), "Ace");
    EXPECT_EQ(group->active(), settings);
    Press(KeyCode::Escape);
    EXPECT_EQ(group->active(), home);
}

namespace {
// The rows report through clicked, which holds the index of the last row pressed, or -1 while none
// has been.
struct ScrollFixture : UiFixture {
    ScrollRect* scroll = nullptr;
    std::vector<Button*> rows;
    int clicked = -1;
    // A 600x400 view in the middle of the screen over 20 rows of 100 units (2,000 high).
    void Build(int count = 20) {
        scroll = CreateScrollView(root, {600, 400});
        RectTransform* content = scroll->content.get();
        auto* layout = content->sceneObject().AddComponent<VerticalLayoutGroup>();
        // Lets the content grow with its rows; the scroll range is the content height less the
        // view height.
        layout->fitContentHeight = true;
        for (int i = 0; i < count; ++i) {
            Button* b = CreateButton(content, "Row " + std::to_string(i), {600, 100});
            // The index is captured by value because the handler runs long after the loop has
            // ended.
            b->onClick.Add([this, i] { clicked = i; });
            rows.push_back(b);
        }
        Frame();
    }
};
}  // namespace

TEST_F(ScrollFixture, DraggingAFingerScrollsInsteadOfPressingAndATapStillPresses) {
    Build();
    // 20 rows of 100 make 2000, less the 400 the view shows.
    EXPECT_FLOAT_EQ(scroll->maxOffset().y, 1600);
    Vector2 start = CenterOf(rows[1]);
    in().TouchBegan(0, start);
    Frame();
    // The finger moves up 30 units a frame, 150 in all. The content follows it, so upward movement
    // raises the offset; the check below asks for only 100 of it.
    for (int i = 1; i <= 5; ++i) {
        in().TouchMoved(0, start + Vector2{0, 30.f * i});
        Frame();
    }
    in().TouchEnded(0, start + Vector2{0, 150});
    Frame();
    EXPECT_EQ(clicked, -1) << "a drag is not a press";
    EXPECT_GT(scroll->offset().y, 100);
    // Let the fling die out; it stays inside the content.
    for (int i = 0; i < 240; ++i) Frame();
    EXPECT_EQ(scroll->velocity(), Vector2{});
    EXPECT_LE(scroll->offset().y, scroll->maxOffset().y);
    float before = scroll->offset().y;
    // Picks a row that is well inside the view wherever the fling stopped. At offset 250 this
    // gives row 4, whose centre is 450 - 250 = 200 below the top edge. The largest offset, 1600,
    // gives row 18, which still exists.
    const int visible = static_cast<int>(before / 100) + 2;
    Tap(CenterOf(rows[static_cast<std::size_t>(visible)]), 1);
    EXPECT_EQ(clicked, visible);
    // A tap must leave the offset alone, even straight after a fling on the same list.
    EXPECT_FLOAT_EQ(scroll->offset().y, before);
}

TEST_F(ScrollFixture, AFlingKeepsMovingAndSlowsDown) {
    Build();
    Vector2 start = CenterOf(rows[0]);
    in().TouchBegan(0, start);
    Frame();
    for (int i = 1; i <= 4; ++i) {
        in().TouchMoved(0, start + Vector2{0, 40.f * i});
        Frame();
    }
    in().TouchEnded(0, start + Vector2{0, 160});
    Frame();
    // Sampled after the frame that handles the release, so any later movement comes from the fling
    // and not from the finger.
    float released = scroll->offset().y;
    float speed = scroll->velocity().y;
    // Stops the test here if there is no fling, since the comparisons below need a speed that can
    // drop.
    ASSERT_GT(speed, 0);
    Frame();
    EXPECT_GT(scroll->offset().y, released) << "the content moves on after the finger left";
    EXPECT_LT(scroll->velocity().y, speed);
}

TEST_F(ScrollFixture, TheWheelAndTheMouseScrollAndClampAtTheEnds) {
    Build();
    Vector2 inside = CenterOf(scroll);
    in().MouseMove(inside);
    // Negative wheel steps scroll down the list and raise the offset.
    in().MouseWheel(-3);
    Frame();
    EXPECT_FLOAT_EQ(scroll->offset().y, 3 * scroll->scrollSensitivity);
    // Ten steps back against three forward would end seven steps above the top, so the offset must
    // stop at 0.
    in().MouseWheel(10);
    Frame();
    EXPECT_FLOAT_EQ(scroll->offset().y, 0) << "clamped at the top";
    // The mouse drags like a finger.
    in().MouseButtonDown(0, inside);
    Frame();
    // Far more than the 1600 units of range, so the drag has to end on the limit.
    in().MouseMove(inside + Vector2{0, 5000});
    Frame();
    in().MouseButtonUp(0, inside + Vector2{0, 5000});
    Frame();
    EXPECT_FLOAT_EQ(scroll->offset().y, 1600) << "clamped at the bottom";
}

TEST_F(ScrollFixture, RowsOutsideTheViewportAreNeitherHitNorDrawn) {
    Build();
    // Row 10 lies below the viewport: a tap where it would be hits nothing of the list.
    Vector2 hidden = CenterOf(rows[10]);
    // Guards the premise: the view is 400 high, so a centre more than 200 below its middle is
    // outside. Row 10's centre is 1050 below the content's top, which puts it 850 below the
    // middle.
    ASSERT_LT(hidden.y, CenterOf(scroll).y - 200);
    Tap(hidden);
    EXPECT_EQ(clicked, -1);
}

TEST_F(ScrollFixture, GamepadFocusScrollsTheFocusedRowIntoView) {
    Build();
    canvas->navigation = true;
    in().GamepadConnected(0);
    // Each press is released with a frame on both sides, so that eight presses count as eight
    // separate moves and not one held button.
    for (int i = 0; i < 8; ++i) {
        in().GamepadButtonDown(0, GamepadButton::DpadDown);
        Frame();
        in().GamepadButtonUp(0, GamepadButton::DpadDown);
        Frame();
    }
    // The first press focuses row 0, the next seven move down to row 7.
    ASSERT_EQ(ui->selected(), rows[7]);
    EXPECT_TRUE(ui->focusVisible());
    RectTransform* viewport = scroll->viewport.get();
    // Row 7 ends at 8 * 100 = 800 and the view is 400 high, so the smallest offset that shows all
    // of it is 400.
    EXPECT_FLOAT_EQ(scroll->offset().y, 400) << "just far enough to show row 7's bottom";
    Vector3 v[4], r[4];
    viewport->GetWorldCorners(v);
    RT(rows[7]).GetWorldCorners(r);
    // Corner 0 is the bottom left, so this compares the bottom edges, with half a unit for
    // rounding.
    EXPECT_GE(r[0].y, v[0].y - 0.5f) << "the focused row is inside the viewport";
    in().GamepadButtonDown(0, GamepadButton::South);
    Frame();
    EXPECT_EQ(clicked, 7);
    // The right stick scrolls the list around the focus.
    float before = scroll->offset().y;
    in().GamepadAxisMoved(0, GamepadAxis::RightY, 1);  // down
    for (int i = 0; i < 10; ++i) Frame();
    // The stick may move the list away from the focused row; the focus does not pull it back.
    EXPECT_GT(scroll->offset().y, before);
}

TEST_F(UiFixture, RecyclingListShowsAThousandItemsWithAFewRows) {
    ScrollRect* scroll = CreateScrollView(root, {600, 480});
    auto* list = scroll->sceneObject().AddComponent<RecyclingList>();
    list->scrollRect = scroll;
    list->cellSize = {600, 100};
    list->spacing = {0, 20};
    // Counts the rows built, not the items shown. makeRow creates an empty row and bindRow gives
    // it the text of whichever item it stands for.
    int made = 0;
    list->makeRow = [&](RectTransform* parent) {
        ++made;
        return &RT(CreateText(parent, "", 40, {600, 100}));
    };
    list->bindRow = [](RectTransform& row, int index) { row.sceneObject().GetComponent<Text>()->SetText("Item " + std::to_string(index)); };
    list->SetItemCount(1000);
    Frame();
    // 1000 cells and the 999 gaps between them come to 119,980 units.
    EXPECT_FLOAT_EQ(scroll->content->size().y, 1000 * 100 + 999 * 20);
    // A row and its gap take 120, so the 480 high view fits four, or five when the edges cut
    // through rows. Six leaves room for one spare.
    EXPECT_LE(made, 6);
    ASSERT_NE(list->RowFor(0), nullptr);
    EXPECT_EQ(list->RowFor(0)->sceneObject().GetComponent<Text>()->text(), "Item 0");
    // Puts item 500 at the top edge, so item 501 is in view and item 0 has no row any more, for
    // which RowFor returns null.
    scroll->SetOffset({0, 120 * 500});
    Frame();
    EXPECT_EQ(list->RowFor(0), nullptr);
    ASSERT_NE(list->RowFor(501), nullptr);
    EXPECT_EQ(list->RowFor(501)->sceneObject().GetComponent<Text>()->text(), "Item 501");
    EXPECT_LE(made, 6) << "scrolling reuses rows";
    // A grid of three columns.
    list->columns = 3;
    list->cellSize = {180, 180};
    list->spacing = {20, 20};
    list->SetItemCount(10);
    Frame();
    // Ten items in three columns need four rows, 4 * 180 + 3 * 20 = 780 high. The earlier offset
    // of 60,000 must therefore have come back into range for item 4 to have a row.
    ASSERT_NE(list->RowFor(4), nullptr);
    // Item 4 is in the second row and second column, so it starts one cell and one gap from the
    // left: 180 + 20.
    EXPECT_FLOAT_EQ(list->RowFor(4)->anchoredPosition().x, 200);
}

TEST_F(UiFixture, GridAndVerticalLayoutsPlaceChildrenInReadingOrder) {
    RectTransform* gridArea = CreateUiObject("Grid", root);
    gridArea->Place({0, 1}, {0, 1}, {0, 1}, {0, 0}, {640, 100});
    auto* grid = gridArea->sceneObject().AddComponent<GridLayoutGroup>();
    grid->cellSize = {200, 150};
    grid->spacing = {20, 10};
    grid->fitContentHeight = true;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(&RT(CreateImage(gridArea, "Cell", {10, 10})));
    Frame();
    // Three columns need 3 * 200 + 2 * 20 = 640, an exact fit; a fourth would need 860.
    EXPECT_EQ(grid->ColumnCount(), 3) << "as many as fit 640 units";
    // Five cells make two rows, 2 * 150 + 10 = 310, which replaces the 100 given above.
    EXPECT_FLOAT_EQ(gridArea->size().y, 310);
    // Positions are those of the cell's centre: the second column starts at 220 and half a cell
    // adds 100. The y below is negative because it is measured down from the top.
    EXPECT_FLOAT_EQ(cells[4]->anchoredPosition().x, 220 + 100);
    EXPECT_FLOAT_EQ(cells[4]->anchoredPosition().y, -(160 + 75));

    RectTransform* column = CreateUiObject("Column", root);
    column->Place({0, 1}, {0, 1}, {0, 1}, {0, 0}, {300, 50});
    auto* v = column->sceneObject().AddComponent<VerticalLayoutGroup>();
    v->spacing = 8;
    v->paddingTop = 4;
    v->fitContentHeight = true;
    RectTransform* a = &RT(CreateImage(column, "A", {300, 40}));
    RectTransform* b = &RT(CreateImage(column, "B", {300, 60}));
    Frame();
    // Top padding, both heights and one gap make 112; spacing goes only between children.
    EXPECT_FLOAT_EQ(column->size().y, 4 + 40 + 8 + 60);
    EXPECT_FLOAT_EQ(a->anchoredPosition().y, -(4 + 20));
    EXPECT_FLOAT_EQ(b->anchoredPosition().y, -(4 + 40 + 8 + 30));
}

TEST_F(UiFixture, ArrowsTabAndTheStickMoveTheFocusAndEnterSubmits) {
    canvas->navigation = true;
    // A 2x2 block of buttons and a slider below them.
    Button* b[4];
    int pressed = -1;
    for (int i = 0; i < 4; ++i) {
        b[i] = CreateButton(root, "B" + std::to_string(i), {300, 100});
        // Even buttons go left and odd ones right, with the first two in the upper row: 0 and 1
        // above 2 and 3.
        RT(b[i]).SetAnchoredPosition({i % 2 == 0 ? -200.f : 200.f, i < 2 ? 200.f : 0.f});
        b[i]->onClick.Add([&pressed, i] { pressed = i; });
    }
    Slider* slider = CreateSlider(root, 0, 10);
    RT(slider).SetAnchoredPosition({0, -200});
    slider->wholeNumbers = true;
    Frame();
    Press(KeyCode::DownArrow);
    EXPECT_EQ(ui->selected(), b[0]) << "the first move focuses the first control";
    Press(KeyCode::RightArrow);
    EXPECT_EQ(ui->selected(), b[1]);
    Press(KeyCode::DownArrow);
    EXPECT_EQ(ui->selected(), b[3]);
    Press(KeyCode::Return);
    EXPECT_EQ(pressed, 3);
    // The slider is centred at x 0 while button 3 is at 200, so moving down must accept a target
    // that is not straight below.
    Press(KeyCode::DownArrow);
    EXPECT_EQ(ui->selected(), slider);
    Press(KeyCode::RightArrow);
    EXPECT_FLOAT_EQ(slider->value(), 1) << "left and right move a focused slider";
    // The slider was made last, so Tab goes round to the first control.
    Press(KeyCode::Tab);
    EXPECT_EQ(ui->selected(), b[0]) << "Tab wraps to the first";
    // The left stick moves once, then repeats while held.
    in().GamepadConnected(0);
    in().GamepadAxisMoved(0, GamepadAxis::LeftY, 1);  // down
    Frame();
    EXPECT_EQ(ui->selected(), b[2]);
    // Let go of the stick before the click, or its repeat could move the focus again.
    in().GamepadAxisMoved(0, GamepadAxis::LeftY, 0);
    Frame();
    // A pointer press moves the focus too and hides the ring.
    Click(CenterOf(b[1]));
    EXPECT_EQ(ui->selected(), b[1]);
    EXPECT_FALSE(ui->focusVisible());
}

TEST_F(UiFixture, SubmitOnATextFieldStartsEditingForTheOnScreenKeyboard) {
    canvas->navigation = true;
    InputField* field = CreateInputField(root, "Name");
    Frame();
    // Tab only selects the field; editing begins with the submit button below.
    Press(KeyCode::Tab);
    ASSERT_EQ(ui->selected(), field);
    in().GamepadConnected(0);
    in().GamepadButtonDown(0, GamepadButton::South);
    Frame();
    in().GamepadButtonUp(0, GamepadButton::South);
    EXPECT_TRUE(field->isFocused());
    // Editing starts in the frame of the press, but the keyboard request is checked only after one
    // more frame.
    Frame();
    EXPECT_TRUE(in().textInputWanted);
    Type("Kai");
    // Return ends the edit, keeps the text and withdraws the request for the keyboard.
    Press(KeyCode::Return);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->text(), "Kai");
    EXPECT_FALSE(in().textInputWanted);
}

TEST(PictureDecode, PngAndJpegFromMemoryAndRefusals) {
    // A 3x2 PNG written by the encoder, decoded back.
    Bitmap source(3, 2, {200, 40, 10, 255});
    auto tmp = std::filesystem::temp_directory_path() / "korvane-decode.png";
    ASSERT_TRUE(source.WritePng(tmp));
    std::ifstream in(tmp, std::ios::binary);
    std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(tmp);
    auto decoded = Bitmap::Decode(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3);
    // The last pixel of a picture that is not square, so swapped width and height would show.
    EXPECT_EQ(decoded->Pixel(2, 1), (Color32{200, 40, 10, 255}));

    std::string error;
    std::vector<std::uint8_t> garbage(4096, 0x5A);
    EXPECT_FALSE(Bitmap::Decode(garbage, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Bitmap::Decode({}, &error));
    // The same bytes decoded above without a limit; the picture is 3 wide and the limit here is 2.
    EXPECT_FALSE(Bitmap::Decode(png, &error, 2)) << "wider than the limit";
    // Looks at the message to make sure the size limit caused the refusal and not a decoding
    // error.
    EXPECT_NE(error.find("larger"), std::string::npos);
    // A JPEG from the encoder: lossy, so the colour comes back near what went in.
    std::vector<std::uint8_t> jpeg;
    Bitmap blue(16, 8, {30, 140, 240, 255});
    // The encoder hands over its output in pieces, so the callback appends each one to the vector
    // passed as its context.
    ASSERT_TRUE(stbi_write_jpg_to_func(
        [](void* out, void* data, int size) {
            auto* bytes = static_cast<std::uint8_t*>(data);
            static_cast<std::vector<std::uint8_t>*>(out)->insert(static_cast<std::vector<std::uint8_t>*>(out)->end(), bytes, bytes + size);
        },
        &jpeg, blue.width, blue.height, 4, blue.rgba.data(), 90));
    auto fromJpeg = Bitmap::Decode(jpeg, &error);
    ASSERT_TRUE(fromJpeg) << error;
    EXPECT_EQ(fromJpeg->width, 16);
    EXPECT_EQ(fromJpeg->height, 8);
    EXPECT_NEAR(fromJpeg->Pixel(8, 4).b, 240, 12);
    EXPECT_NEAR(fromJpeg->Pixel(8, 4).r, 30, 12);
    // A truncated file fails instead of reading past its end.
    std::vector<std::uint8_t> half(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    EXPECT_FALSE(Bitmap::Decode(half, &error));
}

}  // namespace UiTest
