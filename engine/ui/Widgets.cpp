/*
 * Builds ready-made controls as small trees of UI objects. A builder makes the root rectangle,
 * adds the images and texts it shows, then adds the behaviour component and points it at those
 * parts. Where a control has a starting value or look to apply, that call comes last, because it
 * relies on the parts and settings assigned before it. Decorative parts are taken out of raycasts,
 * so the pointer lands on the control's own hit image. The helpers in the unnamed namespace share
 * the common placement, rounded background and label set-up.
 */
#include "engine/ui/Widgets.h"

#include "engine/core/SceneObject.h"

namespace Korvane::Engine::Ui {

namespace {
RectTransform* Child(RectTransform* parent, std::string name, Vector2 size) {
    RectTransform* rt = CreateUiObject(std::move(name), parent);
    rt->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, size);
    return rt;
}

// The radius is only a starting value: the slider and switch overwrite it on the returned image to
// suit their thinner parts.
Image* Rounded(RectTransform* rt, Color c) {
    Image* img = rt->sceneObject().AddComponent<Image>();
    img->shape = ImageShape::RoundedRectangle;
    img->cornerRadius = Theme::Rounding;
    img->color = c;
    return img;
}

// Stretches over the parent, with `inset` kept free at the left and right only. It is no raycast
// target, since it covers the control and would otherwise take the pointer from the background
// beneath it.
Text* Label(RectTransform* parent, std::string text, float size, TextAnchor anchor, float inset = 16) {
    RectTransform* rt = CreateUiObject("Text", parent);
    rt->Stretch(inset, 0, inset, 0);
    Text* t = rt->sceneObject().AddComponent<Text>();
    t->SetText(std::move(text));
    t->fontSize = size;
    t->alignment = anchor;
    t->color = Theme::TextColor();
    t->raycastTarget = false;
    return t;
}
}  // namespace

Canvas* CreateCanvas(std::string name, int sortingOrder) {
    // The cast picks the Transform overload; a bare nullptr would fit the RectTransform one
    // equally well and not compile.
    RectTransform* rt = CreateUiObject(std::move(name), static_cast<Transform*>(nullptr));
    Canvas* c = rt->sceneObject().AddComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    return c;
}

Image* CreatePanel(RectTransform* parent, std::string name, Color color) {
    RectTransform* rt = CreateUiObject(std::move(name), parent);
    // Fills the parent rather than sitting centred at a fixed size, so the panel follows the
    // parent's size.
    rt->Stretch();
    return Rounded(rt, color);
}

Image* CreateImage(RectTransform* parent, std::string name, Vector2 size, Color color) {
    Image* img = Child(parent, std::move(name), size)->sceneObject().AddComponent<Image>();
    img->color = color;
    return img;
}

Text* CreateText(RectTransform* parent, std::string text, float fontSize, Vector2 size) {
    Text* t = Child(parent, "Text", size)->sceneObject().AddComponent<Text>();
    t->SetText(std::move(text));
    t->fontSize = fontSize;
    t->color = Theme::TextColor();
    t->raycastTarget = false;
    return t;
}

Button* CreateButton(RectTransform* parent, std::string label, Vector2 size) {
    RectTransform* rt = Child(parent, "Button", size);
    Image* bg = Rounded(rt, Theme::Control());
    Button* b = rt->sceneObject().AddComponent<Button>();
    // The background is both what the pointer hits and what the button tints; the label stays out
    // of both.
    b->targetGraphic = bg;
    b->label = Label(rt, std::move(label), Theme::FontSize, TextAnchor::MiddleCenter);
    return b;
}

Slider* CreateSlider(RectTransform* parent, float minValue, float maxValue, Vector2 size) {
    RectTransform* rt = Child(parent, "Slider", size);
    // The whole height is the hit area; the track is a thin bar in the middle.
    Image* hit = rt->sceneObject().AddComponent<Image>();
    hit->color = Color::clear();
    RectTransform* track = CreateUiObject("Track", rt);
    // The anchors span the parent's width, so a width of 0 means exactly as wide as the slider,
    // with a height of 18. The radius of 9 below is half of that, which makes the ends round.
    track->Place({0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {}, {0, 18});
    Image* trackImg = Rounded(track, Theme::Control());
    trackImg->cornerRadius = 9;
    trackImg->raycastTarget = false;
    RectTransform* fill = CreateUiObject("Fill", track);
    fill->Stretch();
    Image* fillImg = Rounded(fill, Theme::Accent());
    fillImg->cornerRadius = 9;
    fillImg->raycastTarget = false;
    RectTransform* handle = CreateUiObject("Handle", track);
    // The pivot is the knob's centre, so at the track's left end half of its 56 units, 28, reaches
    // past the track.
    handle->Place({0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {}, {56, 56});
    Image* knob = handle->sceneObject().AddComponent<Image>();
    knob->shape = ImageShape::Ellipse;
    knob->color = Theme::TextColor();
    knob->raycastTarget = false;
    Slider* s = rt->sceneObject().AddComponent<Slider>();
    s->minValue = minValue;
    s->maxValue = maxValue;
    s->fillRect = fill;
    s->handleRect = handle;
    s->targetGraphic = knob;
    // Needs the range and both rects assigned above.
    s->SetValueWithoutNotify(minValue);
    return s;
}

Switch* CreateSwitch(RectTransform* parent, Vector2 size) {
    RectTransform* rt = Child(parent, "Switch", size);
    Image* hit = rt->sceneObject().AddComponent<Image>();
    hit->color = Color::clear();
    RectTransform* track = CreateUiObject("Track", rt);
    track->Place({0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {}, {0, 64});
    Image* trackImg = Rounded(track, Theme::Control());
    trackImg->cornerRadius = 32;
    trackImg->raycastTarget = false;
    RectTransform* knob = CreateUiObject("Knob", track);
    // The track is 64 high and the knob 52, which leaves (64 - 52) / 2 = 6 above and below; the
    // offset of 6 gives the same gap at the left end.
    knob->Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {6, 0}, {52, 52});
    Image* knobImg = knob->sceneObject().AddComponent<Image>();
    knobImg->shape = ImageShape::Ellipse;
    knobImg->color = Theme::TextColor();
    knobImg->raycastTarget = false;
    Switch* s = rt->sceneObject().AddComponent<Switch>();
    s->knob = knob;
    s->track = trackImg;
    s->targetGraphic = knobImg;
    s->UpdateVisuals();
    return s;
}

Dropdown* CreateDropdown(RectTransform* parent, std::vector<std::string> options, Vector2 size) {
    RectTransform* rt = Child(parent, "Dropdown", size);
    Image* bg = Rounded(rt, Theme::Control());
    Text* caption = Label(rt, "", Theme::FontSize, TextAnchor::MiddleLeft, 24);
    Text* arrow = Label(rt, "v", Theme::FontSize, TextAnchor::MiddleRight, 24);
    arrow->color = Theme::Accent();
    Dropdown* d = rt->sceneObject().AddComponent<Dropdown>();
    d->targetGraphic = bg;
    d->captionText = caption;
    d->options = std::move(options);
    // Comes after the options are stored, as the value is an index into them.
    d->SetValueWithoutNotify(0);
    return d;
}

InputField* CreateInputField(RectTransform* parent, std::string placeholder, Vector2 size) {
    RectTransform* rt = Child(parent, "InputField", size);
    Image* bg = Rounded(rt, {0.04f, 0.05f, 0.06f, 1});
    Text* text = Label(rt, "", Theme::FontSize, TextAnchor::MiddleLeft, 24);
    // Has the same rectangle, inset and alignment as the text, so typed text starts where the hint
    // did.
    Text* hint = Label(rt, std::move(placeholder), Theme::FontSize, TextAnchor::MiddleLeft, 24);
    hint->color = Theme::MutedText();
    InputField* f = rt->sceneObject().AddComponent<InputField>();
    f->targetGraphic = bg;
    f->textComponent = text;
    f->placeholder = hint;
    f->UpdateVisuals();
    return f;
}

HorizontalSelector* CreateHorizontalSelector(RectTransform* parent, Vector2 size) {
    RectTransform* rt = Child(parent, "HorizontalSelector", size);
    Image* bg = Rounded(rt, Theme::Control());
    bg->raycastTarget = false;
    Button* prev = CreateButton(rt, "<", {size.y, size.y});
    // CreateButton centres its result, so both buttons are placed again. With the pivot on the
    // same side as the anchor, each square lies inside its edge of the selector.
    prev->sceneObject().GetComponent<RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {}, {size.y, size.y});
    Button* next = CreateButton(rt, ">", {size.y, size.y});
    next->sceneObject().GetComponent<RectTransform>()->Place({1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {}, {size.y, size.y});
    for (Button* b : {prev, next})
        if (Graphic* g = b->targetGraphic.get()) g->color = Theme::Accent();
    // Keeps clear of the buttons by 8 units: at the default 560×96 the inset is 104 a side, which
    // leaves 352 for the label.
    Text* label = Label(rt, "", Theme::FontSize, TextAnchor::MiddleCenter, size.y + 8);
    HorizontalSelector* s = rt->sceneObject().AddComponent<HorizontalSelector>();
    s->label = label;
    s->previousButton = prev;
    s->nextButton = next;
    // Both button references must be set before this call.
    s->BindButtons();
    return s;
}

ScrollRect* CreateScrollView(RectTransform* parent, Vector2 size, bool vertical, bool horizontal) {
    RectTransform* rt = Child(parent, "ScrollView", size);
    ScrollRect* scroll = rt->sceneObject().AddComponent<ScrollRect>();
    scroll->vertical = vertical;
    scroll->horizontal = horizontal;
    RectTransform* viewport = CreateUiObject("Viewport", rt);
    viewport->Stretch();
    // The mask sits on the viewport, above the content, so rows are clipped to the view as they
    // scroll.
    viewport->sceneObject().AddComponent<RectMask>();
    // Transparent, but it takes the pointer so the empty space between rows drags too.
    viewport->sceneObject().AddComponent<Image>()->color = {0, 0, 0, 0};
    RectTransform* content = CreateUiObject("Content", viewport);
    // Anchor and pivot are both the top left corner, so content made taller grows downwards and
    // its first row stays put. It starts at the size of the view.
    content->Place({0, 1}, {0, 1}, {0, 1}, {0, 0}, {size.x, size.y});
    scroll->viewport = viewport;
    scroll->content = content;
    return scroll;
}

Page* CreatePage(PageGroup* group, std::string pageName) {
    RectTransform* groupRect = group->sceneObject().GetComponent<RectTransform>();
    // A group on an object without a RectTransform still works as a parent, through its plain
    // Transform. The name is copied here because it is needed again for the page, where it is
    // moved.
    RectTransform* rt = groupRect ? CreateUiObject(pageName, groupRect) : CreateUiObject(pageName, &group->transform());
    rt->Stretch();
    Page* page = rt->sceneObject().AddComponent<Page>();
    page->pageName = std::move(pageName);
    group->AddPage(page);
    return page;
}

}  // namespace Korvane::Engine::Ui
