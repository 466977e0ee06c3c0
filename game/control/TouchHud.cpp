/*
 * Builds the touch HUD in code and hands it, still inactive, to the controller manager. The canvas
 * root carries the input component, which is given references to the pads, buttons, slider and
 * editor panel as they are made. These hang under one safe-area rect that is refitted on each
 * update. The movable controls get a customiser keyed by their object name, so that name also
 * identifies the stored layout. Once a picture of the third item is available, ShowThirdItemIcon
 * swaps it in for the drawn grenade.
 */
#include "game/control/TouchHud.h"

#include <tuple>

#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Widgets.h"
#include "game/control/GameControllerManager.h"
#include "game/control/TouchButtonCustomizer.h"
#include "game/control/TouchGlyph.h"
#include "game/control/TouchScreenControlInput.h"

namespace Korvane::Tessary::Control {

using namespace Engine;
using namespace Engine::Ui;

namespace {

constexpr Color GlyphColor{1, 1, 1, 0.92f};
constexpr Color EdgeColor{1, 1, 1, 0.45f};

// Keeps its rect filling the canvas minus the screen's safe-area insets.
class SafeAreaFitter final : public Component {
public:
    Ref<Canvas> canvas;
    void Update() override {
        const SafeAreaInsets& s = sceneObject().peer().Display().safeArea;
        // Insets come in screen pixels, whereas the rect is in canvas units: at a scale factor of
        // 2 an inset of 88 becomes 44. A missing canvas or a zero factor falls back to 1, which
        // avoids a division by zero.
        const float k = canvas && canvas->scaleFactor() > 0 ? 1 / canvas->scaleFactor() : 1;
        if (auto* rt = sceneObject().GetComponent<RectTransform>())
            rt->Stretch(static_cast<float>(s.left) * k, static_cast<float>(s.bottom) * k, static_cast<float>(s.right) * k,
                        static_cast<float>(s.top) * k);
    }
};

TouchGlyph* AddGlyph(RectTransform* parent, TouchGlyph::Shape shape, float inset) {
    RectTransform* rt = CreateUiObject("Icon", parent);
    rt->Stretch(inset, inset, inset, inset);
    auto* glyph = rt->sceneObject().AddComponent<TouchGlyph>();
    glyph->shape = shape;
    glyph->color = GlyphColor;
    // The icon must not catch pointer events, or it would take presses meant for the button
    // beneath it.
    glyph->raycastTarget = false;
    return glyph;
}

// A round button with a light rim and its icon; its rect is the hit area and the editor can move it.
Image* RoundButton(RectTransform* parent, const char* name, Vector2 anchor, Vector2 position, float size,
                   TouchGlyph::Shape shape, Color color) {
    Image* disc = CreateImage(parent, name, {size, size}, color);
    disc->rectTransform().Place(anchor, anchor, {0.5f, 0.5f}, position, {size, size});
    disc->shape = ImageShape::Ellipse;
    disc->raycastTarget = false;
    Image* rim = CreateImage(&disc->rectTransform(), "Rim", {size, size}, EdgeColor);
    rim->rectTransform().Stretch();
    rim->shape = ImageShape::Ring;
    rim->ringThickness = 5;
    rim->raycastTarget = false;
    // An inset of 0.24 of the size on each side leaves the icon the middle 52 percent, about 125
    // units of a 240 unit button.
    AddGlyph(&disc->rectTransform(), shape, size * 0.24f);
    // This name becomes part of the stored keys, so after a change to it, layouts saved under the
    // old name are no longer found.
    disc->sceneObject().AddComponent<TouchButtonCustomizer>()->PrefsName = name;
    return disc;
}

Text* Caption(RectTransform* parent, const char* text, Vector2 anchor, Vector2 position, Vector2 size, float fontSize) {
    Text* t = CreateText(parent, text, fontSize, size);
    t->rectTransform().Place(anchor, anchor, {0.5f, 0.5f}, position, size);
    t->color = GlyphColor;
    return t;
}

// The swipe area: switch on the left half of the strip, reload on the right, as the gestures read.
Image* SwipeArea(RectTransform* parent, Color color) {
    Image* strip = CreateImage(parent, "EquipmentArea", {620, 132}, color);
    strip->rectTransform().Place({0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 100}, {620, 132});
    strip->shape = ImageShape::RoundedRectangle;
    // Half the height of 132, which rounds the ends into full half circles.
    strip->cornerRadius = 66;
    strip->raycastTarget = false;
    RectTransform* rt = &strip->rectTransform();
    Image* rim = CreateImage(rt, "Rim", {620, 132}, EdgeColor);
    rim->rectTransform().Stretch();
    rim->shape = ImageShape::RoundedRectangle;
    rim->cornerRadius = 66;
    rim->raycastTarget = false;
    Image* divider = CreateImage(rt, "Divider", {4, 80}, EdgeColor);
    divider->raycastTarget = false;
    // Here x is the icon's centre, and the label's centre lies 120 further right: -240 and -120 on
    // the left of the divider, 70 and 190 on the right.
    for (auto [shape, x, label] : {std::tuple{TouchGlyph::Shape::Swap, -240.f, "SWIPE"}, std::tuple{TouchGlyph::Shape::Reload, 70.f, "TAP"}}) {
        RectTransform* icon = CreateUiObject("IconBox", rt);
        icon->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {96, 96});
        AddGlyph(icon, shape, 4);
        Caption(rt, label, {0.5f, 0.5f}, {x + 120, 0}, {150, 60}, 34);
    }
    strip->sceneObject().AddComponent<TouchButtonCustomizer>()->PrefsName = "EquipmentArea";
    return strip;
}

// The editor's panel: what to do, Reset and Done.
SceneObject* EditorPanel(RectTransform* parent, TouchScreenControlInput* input) {
    Image* panel = CreateImage(parent, "CustomizeTool", {1000, 170}, Theme::Panel());
    panel->rectTransform().Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -24}, {1000, 170});
    panel->shape = ImageShape::RoundedRectangle;
    panel->cornerRadius = Theme::Rounding;
    RectTransform* rt = &panel->rectTransform();
    Text* title = Caption(rt, "LAYOUT", {0, 1}, {170, -50}, {300, 64}, Theme::TitleSize);
    title->color = Theme::Accent();
    Text* hint = Caption(rt, "Drag a button, slide to resize it", {0, 0}, {300, 50}, {560, 56}, 26);
    hint->color = Theme::MutedText();
    Button* reset = CreateButton(rt, "Reset", {200, Theme::ControlHeight});
    // Right edges are measured from the panel's right side: Reset covers 450 to 250 units in from
    // it and Done 230 to 30, leaving a gap of 20.
    reset->sceneObject().GetComponent<RectTransform>()->Place({1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-250, 0}, {200, Theme::ControlHeight});
    // The reference is tested at click time, so a click does nothing once the input component is
    // gone.
    reset->onClick.Add([input = Ref<TouchScreenControlInput>(input)] {
        if (input) input->ResetCustomization();
    });
    Button* done = CreateButton(rt, "Done", {200, Theme::ControlHeight});
    done->sceneObject().GetComponent<RectTransform>()->Place({1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-30, 0}, {200, Theme::ControlHeight});
    done->targetGraphic->color = Theme::Accent();
    done->onClick.Add([input = Ref<TouchScreenControlInput>(input)] {
        if (input) input->CloseCustomization();
    });
    return &panel->sceneObject();
}

}  // namespace

TouchHud BuildTouchHud(GameControllerManager& manager) {
    Scene::BuildScope build(Peer::Current().scene());
    TouchHud hud;
    Canvas* canvas = CreateCanvas("TouchHud", 20);
    hud.root = &canvas->sceneObject();
    auto* input = hud.root->AddComponent<TouchScreenControlInput>();
    hud.input = input;
    input->gameControllerManager = &manager;
    input->canvas = canvas;
    const Color off = input->OriginColor;

    RectTransform* safe = CreateUiObject("SafeArea", hud.root->GetComponent<RectTransform>());
    safe->Stretch();
    safe->sceneObject().AddComponent<SafeAreaFitter>()->canvas = canvas;

    // The walking area is the left thumb's: the lower-left part of the screen.
    Image* walking = CreateImage(safe, "WalkingArea", {0, 0}, Color::clear());
    // With zero size and offset, the rect is exactly the span between its anchors: 40 percent of
    // the safe area's width and 62 percent of its height, from the lower-left corner.
    walking->rectTransform().Place({0, 0}, {0.4f, 0.62f}, {0, 0}, {0, 0}, {0, 0});
    walking->raycastTarget = false;
    input->WalkingArea = walking;
    Image* outline = CreateImage(safe, "MovePadOutline", {340, 340}, {1, 1, 1, 0.5f});
    outline->shape = ImageShape::Ring;
    outline->ringThickness = 8;
    outline->raycastTarget = false;
    input->MovePadOutline = outline;
    Image* dot = CreateImage(safe, "MovePadDot", {130, 130}, {1, 1, 1, 0.6f});
    dot->shape = ImageShape::Ellipse;
    dot->raycastTarget = false;
    input->MovePadDot = dot;

    RectTransform* buttons = CreateUiObject("Buttons", safe);
    buttons->Stretch();
    input->UiRoot = &buttons->transform();
    using S = TouchGlyph::Shape;
    const Vector2 right{1, 0}, left{0, 0};
    input->Fire = RoundButton(buttons, "Fire", right, {-230, 330}, 240, S::Cartridge, off);
    input->Aim = RoundButton(buttons, "Aim", right, {-470, 250}, 160, S::Scope, off);
    input->Jump = RoundButton(buttons, "Jump", right, {-120, 560}, 160, S::Jump, off);
    input->Crouch = RoundButton(buttons, "Crouch", right, {-110, 130}, 140, S::Crouch, off);
    input->ThrdEquipment = RoundButton(buttons, "ThrdEquipment", right, {-340, 590}, 140, S::Grenade, off);
    RectTransform* third = &input->ThrdEquipment->rectTransform();
    hud.thirdItemGlyph = third->sceneObject().GetComponentInChildren<TouchGlyph>(true);
    // The item's picture is a dark model: it sits on a light plate inside the rim, which still shows
    // the button's state around it.
    Image* plate = CreateImage(third, "PicturePlate", {112, 112}, {0.86f, 0.87f, 0.84f, 0.9f});
    plate->shape = ImageShape::Ellipse;
    plate->raycastTarget = false;
    hud.thirdItemPicture = CreateImage(&plate->rectTransform(), "Picture", {200, 100});
    hud.thirdItemPicture->raycastTarget = false;
    // Hidden until a picture arrives, so the glyph beneath shows until then. At 112 units on a 140
    // unit button, the plate leaves a border of 14.
    plate->sceneObject().SetActive(false);
    input->FireNonRot = RoundButton(buttons, "FireNonRot", left, {170, 790}, 160, S::Cartridge, off);
    input->EquipmentArea = SwipeArea(buttons, off);

    // The slider needs the same parent as the buttons, because the customiser derives its local
    // position from the element's local position.
    Slider* size = CreateSlider(buttons, TouchButtonCustomizer::MinScale, TouchButtonCustomizer::MaxScale, {440, 80});
    // With the pivot at the bottom centre, the height the customiser sets is the slider's lower
    // edge, so SliderTopSpace is the real gap above the element.
    size->sceneObject().GetComponent<RectTransform>()->SetPivot({0.5f, 0});
    size->sceneObject().SetActive(false);
    input->HUDSizeSlider = size;

    // The editor's button, top right, clear of the buttons it edits.
    Image* layoutBack = CreateImage(safe, "LayoutButton", {104, 104}, off);
    layoutBack->rectTransform().Place({1, 1}, {1, 1}, {0.5f, 0.5f}, {-90, -80}, {104, 104});
    layoutBack->shape = ImageShape::RoundedRectangle;
    layoutBack->cornerRadius = 22;
    AddGlyph(&layoutBack->rectTransform(), S::Layout, 26);
    auto* layout = layoutBack->sceneObject().AddComponent<Button>();
    layout->targetGraphic = layoutBack;
    layout->onClick.Add([input = Ref<TouchScreenControlInput>(input)] {
        // A second press while the editor is open is ignored instead of opening it again.
        if (input && !input->IsCustomizing()) input->OpenCustomization();
    });

    // Created after the buttons' container, so the panel is drawn over a button dragged beneath
    // it.
    input->CustomizeTool = EditorPanel(safe, input);
    input->CustomizeTool->SetActive(false);

    manager.touchInput = hud.root;
    hud.root->SetActive(false);
    return hud;
}

void ShowThirdItemIcon(const TouchHud& hud, const Sprite& icon) {
    // An empty icon changes nothing, so an item without a picture leaves the drawn grenade in
    // place at first.
    if (!hud.thirdItemPicture || icon.empty()) return;
    hud.thirdItemPicture->sprite = icon;
    // The picture's parent is the plate, which was left inactive at build time; the picture cannot
    // show until the plate is active.
    hud.thirdItemPicture->transform().parent()->sceneObject().SetActive(true);
    if (hud.thirdItemGlyph) hud.thirdItemGlyph->sceneObject().SetActive(false);
}

}  // namespace Korvane::Tessary::Control
