/*
 * Drives the widgets through simulated mouse, touch and keyboard input as well as direct calls,
 * then checks their state and what their listeners heard. Tests that tap build their widgets first
 * and run a Frame() before the first tap, so the UI has processed the new objects by then.
 * Positions are screen pixels with the origin at the bottom left. Literal points such as {960,
 * 540} rely on a 1920 by 1080 display, where one canvas unit is one pixel; only the canvas test
 * changes the resolution.
 */
#include <cmath>

#include "UiTestFixture.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UiRenderContext.h"

using namespace UiTest;

// The reference size is 1920 by 1080. At 1280 by 720 both axes give a scale of 2/3, so the 20 unit
// margin becomes 13.33 pixels and the button's right edge lands at 1266.67.
TEST_F(UiFixture, CanvasMapsReferenceUnitsToPixelsAndKeepsAnchorsOnResize) {
    Button* b = CreateButton(root, "Top right");
    RT(b).Place({1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
    peer->Display().SetResolution(1280, 720, false);
    ui->Refresh();
    EXPECT_NEAR(canvas->scaleFactor(), 1280.f / 1920, 1e-5f);
    // The corners run bottom left, bottom right, top right: c[0] and c[2] span the rect, and c[1]
    // shares its y with c[0] while it is unrotated.
    Vector3 c[4];
    RT(b).GetWorldCorners(c);
    EXPECT_NEAR(c[2].x, 1280 - 20 * 2.f / 3, 0.01f);
    EXPECT_NEAR(c[2].y, 720 - 20 * 2.f / 3, 0.01f);
    EXPECT_NEAR(c[2].x - c[0].x, 200 * 2.f / 3, 0.01f);

    // A wider phone, matched on height: the canvas grows wider and the button stays in its corner.
    peer->Display().SetResolution(2400, 1080, false);
    ui->Refresh();
    // Height decides here: 1080 / 1080 is 1, while matching on width would give 2400 / 1920 =
    // 1.25.
    EXPECT_NEAR(canvas->scaleFactor(), 1, 1e-5f);
    RT(b).GetWorldCorners(c);
    EXPECT_NEAR(c[2].x, 2380, 0.01f);
    EXPECT_NEAR(c[2].y, 1060, 0.01f);
    // Resizing must not write back into the layout data: the anchored position stays in reference
    // units.
    EXPECT_EQ(RT(b).anchoredPosition(), (Vector2{-20, -20}));
}

TEST_F(UiFixture, ButtonClicksFromMouseAndTouchOnlyWhenReleasedOnIt) {
    Button* b = CreateButton(root, "Go");
    int clicks = 0;
    b->onClick.Add([&] { ++clicks; });
    Frame();
    Click(CenterOf(b));
    Tap(CenterOf(b), 3);
    EXPECT_EQ(clicks, 2);

    // Pressed on the button, released elsewhere: no click.
    in().TouchBegan(1, CenterOf(b));
    // Each touch phase gets its own frame, so the UI handles press, move and release one after
    // another.
    Frame();
    in().TouchMoved(1, {10, 10});
    Frame();
    in().TouchEnded(1, {10, 10});
    Frame();
    Tap({10, 10});  // and a tap beside it does nothing
    EXPECT_EQ(clicks, 2);

    // The flag stops clicks made from code as well as taps: Click() returns false and runs no
    // listener.
    b->interactable = false;
    Tap(CenterOf(b));
    EXPECT_FALSE(b->Click());
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiFixture, DisabledGroupIgnoresInputAndStillBlocksWhatIsBelow) {
    // Created before the group and larger than the button inside it, so it lies underneath at the
    // tapped point and would count any tap that leaked through.
    Button* below = CreateButton(root, "Below", {600, 300});
    RectTransform* groupRoot = CreateUiObject("Group", root);
    groupRoot->Stretch();
    CanvasGroup* group = groupRoot->sceneObject().AddComponent<CanvasGroup>();
    Button* inside = CreateButton(groupRoot, "Inside");
    HorizontalSelector* selector = CreateHorizontalSelector(groupRoot);
    RT(selector).SetAnchoredPosition({0, -300});
    selector->CreateNewItem("A");
    selector->CreateNewItem("B");
    int belowClicks = 0, insideClicks = 0, changes = 0;
    below->onClick.Add([&] { ++belowClicks; });
    inside->onClick.Add([&] { ++insideClicks; });
    selector->onValueChanged.Add([&](int) { ++changes; });
    Frame();

    // Setting the flag on the group is enough to disable its descendants; neither the button's nor
    // the selector's own flag is touched.
    group->interactable = false;
    group->alpha = 0.5f;
    Tap(CenterOf(inside));
    Tap(CenterOf(selector->nextButton.get()));
    EXPECT_EQ(insideClicks, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(belowClicks, 0) << "the disabled button still covers the one below";
    EXPECT_FALSE(inside->IsInteractable());

    // The group is still not interactable here, so this tap shows that blocking and
    // interactability are separate settings: the inner button stays silent and the one below gets
    // the click.
    group->blocksRaycasts = false;
    Tap(CenterOf(inside));
    EXPECT_EQ(belowClicks, 1) << "a group that does not block lets the pointer through";

    group->interactable = true;
    group->blocksRaycasts = true;
    Tap(CenterOf(inside));
    Tap(CenterOf(selector->nextButton.get()));
    EXPECT_EQ(insideClicks, 1);
    EXPECT_EQ(changes, 1);
}

// Between siblings the later one is hit first, and a canvas with a higher order beats a lower one.
// Only the winner gets the click; nothing is passed on to the widgets underneath.
TEST_F(UiFixture, TopmostCanvasAndLastSiblingWin) {
    Button* first = CreateButton(root, "First");
    Button* second = CreateButton(root, "Second");  // same place, drawn later
    Canvas* overlay = CreateCanvas("Overlay", 10);
    Button* top = CreateButton(overlay->sceneObject().GetComponent<RectTransform>(), "Top", {100, 100});
    RT(top).SetAnchoredPosition({300, 0});
    int a = 0, b = 0, t = 0;
    first->onClick.Add([&] { ++a; });
    second->onClick.Add([&] { ++b; });
    top->onClick.Add([&] { ++t; });
    Frame();
    Tap(CenterOf(first));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    RT(second).SetAnchoredPosition({300, 0});  // now under the overlay's button
    Tap(CenterOf(top));
    EXPECT_EQ(b, 1);
    EXPECT_EQ(t, 1);
    // An inactive object no longer takes part in hit testing, which leaves the first button to
    // receive the tap.
    second->sceneObject().SetActive(false);
    Tap(CenterOf(first));
    EXPECT_EQ(a, 1);
}

TEST_F(UiFixture, SliderClampsRoundsAndFollowsTheFinger) {
    Slider* s = CreateSlider(root, 0.1f, 3.f);
    std::vector<float> seen;
    s->onValueChanged.Add([&](float v) { seen.push_back(v); });
    s->SetValue(10);
    EXPECT_EQ(s->value(), 3.f);
    s->SetValue(-1);
    EXPECT_FLOAT_EQ(s->value(), 0.1f);
    // Events follow the clamped value, not the request: -5 becomes 0.1, which is already set. NaN
    // is dropped without changing the value, so only the moves to 3 and to 0.1 were reported.
    s->SetValue(-5);  // already at the minimum: no event
    s->SetValue(std::nanf(""));
    EXPECT_FLOAT_EQ(s->value(), 0.1f);
    EXPECT_EQ(seen.size(), 2u);

    Frame();
    Vector3 c[4];
    RT(s).GetWorldCorners(c);
    float y = (c[0].y + c[2].y) / 2;
    // The slider's full width maps to its range, so pressing halfway gives 0.1 + 2.9 * 0.5 = 1.55
    // at once, without a drag.
    in().TouchBegan(0, {c[0].x + (c[1].x - c[0].x) * 0.5f, y});
    Frame();
    EXPECT_NEAR(s->value(), 0.1f + 2.9f * 0.5f, 1e-3f);
    in().TouchMoved(0, {c[1].x + 500, y});  // dragged past the end
    Frame();
    EXPECT_FLOAT_EQ(s->value(), 3.f);
    in().TouchEnded(0, {c[1].x + 500, y});
    Frame();

    // Rounding applies to the value, not to the range: 1.6 becomes 2, but the normalized value is
    // still measured from 0.1, giving 1.9 / 2.9, about 0.655.
    s->wholeNumbers = true;
    s->SetValue(1.6f);
    EXPECT_EQ(s->value(), 2.f);
    EXPECT_NEAR(s->normalizedValue(), (2 - 0.1f) / 2.9f, 1e-5f);
}

TEST_F(UiFixture, SwitchTogglesOnTapAndReportsBothWays) {
    Switch* sw = CreateSwitch(root);
    std::vector<bool> values;
    int on = 0, off = 0;
    sw->onValueChanged.Add([&](bool v) { values.push_back(v); });
    sw->OnEvents.Add([&] { ++on; });
    sw->OffEvents.Add([&] { ++off; });
    Frame();
    Tap(CenterOf(sw));
    EXPECT_TRUE(sw->isOn());
    Tap(CenterOf(sw));
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 1);
    // Without notification the state still changes, but the recorded list stays at two entries.
    sw->SetIsOn(true, /*notify=*/false);
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(values.size(), 2u);
}

TEST_F(UiFixture, InputFieldTakesTypedTextUntilReturn) {
    InputField* f = CreateInputField(root, "Room name");
    std::vector<std::string> changes, ends;
    f->onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
    f->onEndEdit.Add([&](const std::string& t) { ends.push_back(t); });
    Frame();
    Type("ignored");  // not focused yet
    EXPECT_EQ(f->text(), "");
    Tap(CenterOf(f));
    EXPECT_TRUE(f->isFocused());
    EXPECT_TRUE(in().textInputWanted);
    Type("Zoë's");
    // The two presses remove the s and the apostrophe, leaving the non-ASCII letter before them
    // intact.
    Press(KeyCode::Backspace);
    Press(KeyCode::Backspace);
    EXPECT_EQ(f->text(), "Zoë");
    Press(KeyCode::Return);
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"Zoë"}));
    EXPECT_EQ(changes.back(), "Zoë");
    Type("more");
    EXPECT_EQ(f->text(), "Zoë");
}

// While no field is being edited the UI does not look for one: a field focused by code must still take
// the keyboard, also after another one was destroyed while focused.
TEST_F(UiFixture, FieldFocusedByCodeTakesTheKeyboard) {
    InputField* a = CreateInputField(root, "A");
    InputField* b = CreateInputField(root, "B");
    RT(b).SetAnchoredPosition({0, 300});
    Frame();
    Type("x");
    EXPECT_EQ(a->text(), "");
    EXPECT_FALSE(InputField::anyFocused());

    a->ActivateInputField();
    Type("one");
    EXPECT_EQ(a->text(), "one");
    EXPECT_TRUE(in().textInputWanted);
    Press(KeyCode::Return);
    EXPECT_FALSE(a->isFocused());
    EXPECT_FALSE(InputField::anyFocused());
    Type("two");
    EXPECT_EQ(a->text(), "one");

    b->ActivateInputField();
    Type("b");
    EXPECT_EQ(b->text(), "b");
    // Destruction is deferred to the end of the frame, so the focused field still exists when this
    // call returns. The second Frame() below lets the UI notice that no field is being edited and
    // withdraw its request for text input.
    Object::Destroy(&b->sceneObject());
    Frame();  // gone at its end
    EXPECT_FALSE(InputField::anyFocused());
    Frame();
    EXPECT_FALSE(in().textInputWanted);

    a->ActivateInputField();
    Type("three");
    // Focusing the field again keeps its text, and typing continues after it.
    EXPECT_EQ(a->text(), "onethree");
}

TEST_F(UiFixture, NumericFieldFiltersAndTappingElsewhereEndsEditing) {
    InputField* f = CreateInputField(root, "0.0");
    f->contentType = InputField::ContentType::DecimalNumber;
    f->characterLimit = 5;
    int ends = 0;
    f->onEndEdit.Add([&](const std::string&) { ++ends; });
    Frame();
    Tap(CenterOf(f));
    // Characters are filtered as they arrive: the second point is refused, the 5 fills the limit
    // of five characters, and x and 7 add nothing. SetText below is cut to the same limit.
    Type("-1.2.5x7");
    EXPECT_EQ(f->text(), "-1.25");
    Tap({20, 20});
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ends, 1);
    f->SetText("123456789");
    EXPECT_EQ(f->text(), "12345");
}

TEST_F(UiFixture, DropdownOpensPicksAndClamps) {
    Dropdown* d = CreateDropdown(root, {"Off", "Low", "Medium", "High", "Max"});
    RT(d).SetAnchoredPosition({0, 300});
    std::vector<int> picked;
    d->onValueChanged.Add([&](int v) { picked.push_back(v); });
    // Updates the caption without an event, which is why the list of picks below starts with the
    // tapped entry.
    d->SetValueWithoutNotify(2);
    EXPECT_EQ(d->captionText->text(), "Medium");
    Frame();
    Tap(CenterOf(d));
    ASSERT_TRUE(d->expanded());
    // The fourth entry sits 3.5 entries below the control's bottom edge.
    Vector3 c[4];
    RT(d).GetWorldCorners(c);
    // Entry i covers i to i + 1 item heights below the control, so 3.5 is the middle of index 3,
    // "High". Item height can be subtracted from pixels directly because the canvas scale is 1.
    Tap({(c[0].x + c[1].x) / 2, c[0].y - d->itemHeight * 3.5f});
    EXPECT_FALSE(d->expanded());
    EXPECT_EQ(d->value(), 3);
    EXPECT_EQ(d->captionText->text(), "High");
    EXPECT_EQ(picked, (std::vector<int>{3}));

    Tap(CenterOf(d));
    ASSERT_TRUE(d->expanded());
    Tap({30, 1050});  // outside the list
    EXPECT_FALSE(d->expanded());
    EXPECT_EQ(d->value(), 3);
    // Out of range values clamp to the first or last entry, and each real change is reported: 99
    // gives 4 and -3 gives 0.
    d->SetValue(99);
    EXPECT_EQ(d->value(), 4);
    d->SetValue(-3);
    EXPECT_EQ(d->value(), 0);
    EXPECT_EQ(picked, (std::vector<int>{3, 4, 0}));
}

TEST_F(UiFixture, HorizontalSelectorStepsWrapsAndRedraws) {
    HorizontalSelector* s = CreateHorizontalSelector(root);
    for (const char* t : {"0", "2", "4"}) s->CreateNewItem(t);
    std::vector<int> seen;
    s->onValueChanged.Add([&](int i) { seen.push_back(i); });
    // Writing the index directly neither redraws nor reports; UpdateUI() refreshes the label. The
    // first event therefore comes from stepping back from 0, which wraps to 2.
    s->index = 0;
    s->UpdateUI();
    EXPECT_EQ(s->label->text(), "0");
    s->PreviousClick();
    EXPECT_EQ(s->index, 2);
    EXPECT_EQ(s->label->text(), "4");
    Frame();
    Tap(CenterOf(s->nextButton.get()));
    EXPECT_EQ(s->index, 0);
    Tap(CenterOf(s->nextButton.get()));
    EXPECT_EQ(s->label->text(), "2");
    EXPECT_EQ(seen, (std::vector<int>{2, 0, 1}));

    s->loopSelection = false;
    s->index = 2;
    s->ForwardClick();
    EXPECT_EQ(s->index, 2);
    EXPECT_EQ(seen.size(), 3u) << "no step, no event";
    // The index still says 2 when the list is emptied, so UpdateUI() has to cope with an index
    // that has no item and shows an empty label.
    s->itemList.clear();
    s->UpdateUI();
    EXPECT_EQ(s->label->text(), "");
}

TEST_F(UiFixture, HorizontalLayoutSizesTextsToTheirContent) {
    RectTransform* row = CreateUiObject("Row", root);
    row->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1200, 60});
    HorizontalLayoutGroup* layout = row->sceneObject().AddComponent<HorizontalLayoutGroup>();
    layout->childControlWidth = true;
    layout->spacing = 12;
    layout->paddingLeft = 10;
    Text* killer = CreateText(row, "Ace");
    Text* weapon = CreateText(row, "[AKM]");
    Text* victim = CreateText(row, "A much longer name");
    ui->Refresh();
    // Rebuilds the row at once, so the rects can be read without running a frame.
    LayoutRebuilder::ForceRebuildLayoutImmediate(*row);
    Rect r0 = RT(killer).rect(), r1 = RT(weapon).rect(), r2 = RT(victim).rect();
    EXPECT_NEAR(r0.width, killer->preferredSize().x, 1e-3f);
    EXPECT_GT(r2.width, r1.width);
    Vector3 a[4], b[4];
    RT(killer).GetWorldCorners(a);
    RT(weapon).GetWorldCorners(b);
    // The 1200 unit row is centred on x = 960, so it starts at 360 and the padding puts the first
    // text at 370. The preferred width below adds two gaps of 12 for three texts.
    EXPECT_NEAR(a[0].x, 960 - 600 + 10, 0.01f);
    EXPECT_NEAR(b[0].x - a[1].x, 12, 0.01f);
    EXPECT_NEAR(layout->preferredWidth(), 10 + r0.width + r1.width + r2.width + 24, 0.01f);
}

TEST_F(UiFixture, FailingListenerIsLoggedAndOthersStillRun) {
    Button* b = CreateButton(root, "Go");
    int after = 0;
    // The throwing listener is added first, so the second one runs only if the exception is caught
    // per listener. Click() still returns true, and the error is logged once.
    b->onClick.Add([] { throw std::runtime_error("boom"); });
    b->onClick.Add([&] { ++after; });
    LogCapture log;
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.Count("boom", LogLevel::Error), 1u);
}

TEST_F(UiFixture, RotatedElementIsHitInsideItsTurnedRect) {
    Button* b = CreateButton(root, "", {400, 40});
    b->transform().SetLocalEulerAngles({0, 0, 90});  // now tall and thin
    int clicks = 0;
    b->onClick.Add([&] { ++clicks; });
    Frame();
    // Turned by 90 degrees, the 400 by 40 button reaches 200 pixels up and down but only 20 to
    // each side. A point 150 above the centre is inside it; one 150 to the right is not.
    Tap({960, 540 + 150});
    Tap({960 + 150, 540});
    EXPECT_EQ(clicks, 1);
}

TEST(UiFont, MissingFontIsLoggedByNameAndTextStillMeasures) {
    Peer peer({"font"});
    PeerScope scope(peer);
    peer.AddSystem(std::make_unique<InputSystem>());
    UiSystem& ui = *peer.AddSystem(std::make_unique<UiSystem>(peer));
    // Set before the first measurement, so the text below is measured with the font missing. It
    // must still get a width above zero, with a single error that names the path.
    ui.fontOptions.path = "/usr/share/fonts/none/Missing-Bold.ttf";
    LogCapture log;
    EXPECT_GT(MeasureUiText("Ready", 40, 0).x, 0);
    EXPECT_EQ(log.Count("/usr/share/fonts/none/Missing-Bold.ttf", LogLevel::Error), 1u);
}
