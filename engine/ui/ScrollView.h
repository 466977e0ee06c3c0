#pragma once
// Scrolling: a ScrollRect moves its content inside a viewport that clips it (RectMask). The content is
// dragged by a mouse or a finger (and keeps moving after a fling, slowing down), moved by the mouse
// wheel, and by a gamepad's right stick or the focus moving onto a control it hides. Positions are
// clamped to the content's extent: no elastic overshoot.
//
// RecyclingList shows any number of equal rows (or grid cells) with the objects of the visible ones
// only: rows are made once by a factory and rebound to other indexes as the list scrolls, so a list of
// 1,000 items costs a frame what a list of 10 does.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RefreshRecord.h"
#include "engine/ui/Selectable.h"

namespace Korvane::Engine::Ui {

// Clips the drawing and the pointer hits of everything below its object to its rect.
class RectMask : public Component, public RefreshSource {
public:
    void RecordRefreshState(RefreshRecord&) const override {}
    PoseReads posesRead() const override { return PoseReads::Subtree; }
};

class ScrollRect : public Component, public PointerHandler {
public:
    Ref<RectTransform> viewport;  // carries a RectMask; its rect is the visible window
    Ref<RectTransform> content;   // anchored to the viewport's top left; its size is the scrollable extent
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second, (0, 1)
    float scrollSensitivity = 90;     // UI units per wheel notch
    float gamepadSpeed = 1800;        // UI units per second at full stick deflection
    Event<Vector2> onValueChanged;    // the new scroll offset

    // How far the content is scrolled, in UI units: x to the left, y upward from the top; 0 at the start.
    Vector2 offset() const { return offset_; }
    Vector2 maxOffset() const;
    void SetOffset(Vector2 offset);
    // 0 at the top (or left), 1 at the end.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float t);
    Vector2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }

    // Mouse wheel notches (positive away from the user: content moves down to show what is above).
    void OnScroll(float notches);
    // Stick deflection -1..1 per axis (y up) for `seconds`.
    void ScrollBy(Vector2 stick, float seconds);
    // Scrolls the least amount that shows `element` (a descendant of the content) whole.
    void ScrollIntoView(const RectTransform& element);

    bool TakesDrags() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void LateUpdate() override;

private:
    Vector2 Clamp(Vector2 o) const;
    void Apply();
    float UnitsPerPixel() const;
    Vector2 offset_;
    Vector2 velocity_;        // UI units per second
    Vector2 dragVelocity_;    // measured while dragging
    bool dragging_ = false;
    double lastDragTime_ = 0;
};

class RecyclingList : public Component {
public:
    using MakeRow = std::function<RectTransform*(RectTransform* parent)>;
    using BindRow = std::function<void(RectTransform& row, int index)>;

    Ref<ScrollRect> scrollRect;  // whose content holds the rows
    Vector2 cellSize{600, 120};  // UI units
    Vector2 spacing{0, 12};
    int columns = 1;             // > 1 lays the items out as a grid, row by row
    float padding = 0;           // around the cells, UI units
    MakeRow makeRow;
    BindRow bindRow;

    // Sets the number of items, resizes the content and rebinds the visible rows.
    void SetItemCount(int count);
    int itemCount() const { return count_; }
    // Rebinds every visible row (after the items changed).
    void Refresh();
    // The row object showing `index`, or null when it is not on screen.
    RectTransform* RowFor(int index) const;
    int visibleRows() const { return static_cast<int>(rows_.size()); }

    void LateUpdate() override;

private:
    struct Row {
        Ref<RectTransform> rect;
        int index = -1;
    };
    void Layout(bool rebindAll);
    std::vector<Row> rows_;
    int count_ = 0;
};

}  // namespace Korvane::Engine::Ui
