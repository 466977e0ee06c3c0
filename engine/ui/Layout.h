#pragma once
// Layouts place the active children of their object: in a row left to right (horizontal), in a column top
// to bottom (vertical), or in cells row by row (grid), with padding, spacing and alignment. The horizontal
// and vertical ones can size children to their preferred sizes (texts measure themselves); the vertical
// and grid ones can grow their own object to fit their children (a scroll view's content).
#include "engine/core/Component.h"
#include "engine/ui/RefreshRecord.h"
#include "engine/ui/UiGeometry.h"

namespace Korvane::Engine::Ui {

class RectTransform;

class LayoutElement : public Component, public RefreshSource {
public:
    float preferredWidth = -1;   // UI units; < 0 = ask the element's graphic
    float preferredHeight = -1;
    bool ignoreLayout = false;   // placed by hand, skipped by the layout

    void RecordRefreshState(RefreshRecord& out) const override;
};

class HorizontalLayoutGroup : public Component, public RefreshSource {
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
    void RecordRefreshState(RefreshRecord& out) const override;
    PoseReads posesRead() const override { return PoseReads::Children; }
};

class VerticalLayoutGroup : public Component, public RefreshSource {
public:
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;  // UI units
    float spacing = 0;                                                           // UI units
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = false;   // set each child's width (to the column's width when force-expanding)
    bool childControlHeight = false;  // set each child's height to its preferred height
    bool childForceExpandWidth = false;
    bool fitContentHeight = false;    // set this object's height to preferredHeight()

    void SetLayoutVertical();
    float preferredHeight() const;
    void RecordRefreshState(RefreshRecord& out) const override;
    PoseReads posesRead() const override { return PoseReads::Children; }
};

class GridLayoutGroup : public Component, public RefreshSource {
public:
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;  // UI units
    Vector2 cellSize{200, 200};                                                  // UI units
    Vector2 spacing{0, 0};
    int columns = 0;                 // > 0 fixed; 0 as many as fit the width
    bool fitContentHeight = false;   // set this object's height to preferredHeight()

    void SetLayoutGrid();
    int ColumnCount() const;
    float preferredHeight() const;
    void RecordRefreshState(RefreshRecord& out) const override;
    PoseReads posesRead() const override { return PoseReads::Children; }
};

struct LayoutRebuilder {
    // Lays out `root` and everything below it at once, innermost groups first.
    static void ForceRebuildLayoutImmediate(RectTransform& root);
    // Runs the layout groups of one object (what the rebuild does at each level).
    static void LayoutObject(SceneObject& object);
};

// The width and height an element asks for in a layout.
Vector2 PreferredSizeOf(const RectTransform& element);

}  // namespace Korvane::Engine::Ui
