#pragma once
// The standard look of the widget kit: builders that create a control with its visuals (dark panels,
// a warm accent, bold DejaVu text, touch targets at least 96 UI units tall) under a parent. Each returns
// the control; its RectTransform sits centred in the parent with the given size until placed.
#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Page.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Selectable.h"

namespace Korvane::Engine::Ui {

struct Theme {
    static constexpr Color Panel() { return {0.08f, 0.09f, 0.11f, 0.92f}; }
    static constexpr Color Control() { return {0.20f, 0.22f, 0.26f, 1}; }
    static constexpr Color Accent() { return {0.95f, 0.55f, 0.12f, 1}; }
    static constexpr Color TextColor() { return {0.96f, 0.96f, 0.96f, 1}; }
    static constexpr Color MutedText() { return {0.65f, 0.67f, 0.70f, 1}; }
    static constexpr float ControlHeight = 96;  // UI units: a comfortable thumb target
    static constexpr float FontSize = 40;
    static constexpr float TitleSize = 56;
    static constexpr float Rounding = 14;
};

// A screen-space canvas at the root of the scene.
Canvas* CreateCanvas(std::string name, int sortingOrder = 0);
Image* CreatePanel(RectTransform* parent, std::string name = "Panel", Color color = Theme::Panel());
Image* CreateImage(RectTransform* parent, std::string name, Vector2 size, Color color = Color::white());
Text* CreateText(RectTransform* parent, std::string text, float fontSize = Theme::FontSize, Vector2 size = {400, 60});
Button* CreateButton(RectTransform* parent, std::string label, Vector2 size = {360, Theme::ControlHeight});
Slider* CreateSlider(RectTransform* parent, float minValue, float maxValue, Vector2 size = {520, Theme::ControlHeight});
Switch* CreateSwitch(RectTransform* parent, Vector2 size = {180, Theme::ControlHeight});
Dropdown* CreateDropdown(RectTransform* parent, std::vector<std::string> options, Vector2 size = {480, Theme::ControlHeight});
InputField* CreateInputField(RectTransform* parent, std::string placeholder, Vector2 size = {600, Theme::ControlHeight});
HorizontalSelector* CreateHorizontalSelector(RectTransform* parent, Vector2 size = {560, Theme::ControlHeight});
// A scroll view of `size`: a masked viewport filling it and a content object anchored to the viewport's
// top left, as wide as the viewport. Put the rows (or a layout group) under `content`.
ScrollRect* CreateScrollView(RectTransform* parent, Vector2 size, bool vertical = true, bool horizontal = false);
// A page under a group: an object stretched over the group's object.
Page* CreatePage(PageGroup* group, std::string pageName);

}  // namespace Korvane::Engine::Ui
