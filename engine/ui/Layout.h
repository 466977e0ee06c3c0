#pragma once
// Horizontal layout: places the active children of its object in a row, left to right, with padding,
// spacing and alignment; optionally sizes them to their preferred widths (texts measure themselves).
#include "engine/core/Component.h"
#include "engine/ui/UiGeometry.h"

namespace Korvane::Engine::Ui {

class RectTransform;

class LayoutElement : public Component {
public:
    float preferredWidth = -1;   // UI units; < 0 = ask the element's graphic
    float preferredHeight = -1;
    bool ignoreLayout = false;   // placed by hand, skipped by the layout
};

class HorizontalLayoutGroup : public Component {
public:
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;  // UI units
    float spacing = 0;                                                           // UI units
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = false;   // set each child's width to its preferred width
    bool childControlHeight = false;  // set each child's height (to the row's height when force-expanding)
    bool childForceExpandWidth = false;   // share the spare width among the children
    bool childForceExpandHeight = false;

    // Places the children now.
    void SetLayoutHorizontal();
    // Padding + children + spacing, in UI units.
    float preferredWidth() const;
};

struct LayoutRebuilder {
    // Lays out `root` and everything below it at once, innermost groups first.
    static void ForceRebuildLayoutImmediate(RectTransform& root);
};

// The width and height an element asks for in a layout.
Vector2 PreferredSizeOf(const RectTransform& element);

}  // namespace Korvane::Engine::Ui
