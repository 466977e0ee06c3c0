/*
 * Keeps a scroll offset within the content's extent and shows it by moving the content, and
 * spreads a small pool of rows over the lines in view. Wheel, stick, drag and fling go through
 * SetOffset, which clamps the offset; Apply then moves the content and tells the listeners. A drag
 * measures its speed, release turns that into velocity_, and LateUpdate spends it frame by frame.
 * Layout reads the same offset to choose which indexes the pooled rows show, and sets the content
 * size from which the offset's limits follow.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace Korvane::Engine::Ui {

// ---- ScrollRect ----

Vector2 ScrollRect::maxOffset() const {
    RectTransform* v = viewport.get();
    RectTransform* c = content.get();
    if (!v || !c) return {};
    // Content 1000 high in a viewport 400 high can scroll by 600. Content that fits gives a
    // negative extent, raised to 0 so that Clamp's upper bound stays at or above its lower one. A
    // switched-off axis also gets 0, which pins it to the start.
    Vector2 extent = c->size() - v->size();
    return {horizontal ? std::max(0.f, extent.x) : 0.f, vertical ? std::max(0.f, extent.y) : 0.f};
}

Vector2 ScrollRect::Clamp(Vector2 o) const {
    Vector2 m = maxOffset();
    return {std::clamp(o.x, 0.f, m.x), std::clamp(o.y, 0.f, m.y)};
}

void ScrollRect::Apply() {
    RectTransform* c = content.get();
    if (!c) return;
    // A growing offset moves the content left but up, so only x changes sign.
    Vector2 position{-offset_.x, offset_.y};
    // Listeners hear about real moves only; a SetOffset that clamps back to the same place ends
    // here.
    if (c->anchoredPosition() == position) return;
    c->SetAnchoredPosition(position);
    InvokeListeners(onValueChanged, "ScrollRect.onValueChanged", offset_);
}

void ScrollRect::SetOffset(Vector2 o) {
    offset_ = Clamp(o);
    Apply();
}

float ScrollRect::verticalNormalizedPosition() const {
    float m = maxOffset().y;
    return m > 0 ? offset_.y / m : 0;
}

void ScrollRect::SetVerticalNormalizedPosition(float t) { SetOffset({offset_.x, std::clamp(t, 0.f, 1.f) * maxOffset().y}); }

float ScrollRect::UnitsPerPixel() const {
    RectTransform* v = viewport.get();
    if (!v) return 1;
    Vector3 w[4];
    v->GetWorldCorners(w);
    // Measured along the viewport's left edge: 400 units shown over 200 pixels give 2 units per
    // pixel. The same factor serves x, and a collapsed viewport falls back to 1.
    float pixels = Vector3::Distance(w[0], w[3]);  // bottom left to top left
    float units = v->size().y;
    return pixels > 0 && units > 0 ? units / pixels : 1;
}

void ScrollRect::OnScroll(float notches) {
    StopMovement();
    // The wheel drives x only when vertical scrolling is off. At 90 units a notch, one notch away
    // from the user takes offset 200 to 110.
    if (vertical) SetOffset({offset_.x, offset_.y - notches * scrollSensitivity});
    else if (horizontal) SetOffset({offset_.x - notches * scrollSensitivity, offset_.y});
}

void ScrollRect::ScrollBy(Vector2 stick, float seconds) {
    // A centred stick leaves before StopMovement, so polling it each frame does not kill a fling.
    if (stick == Vector2{}) return;
    StopMovement();
    SetOffset({offset_.x + (horizontal ? stick.x : 0) * gamepadSpeed * seconds,
               offset_.y - (vertical ? stick.y : 0) * gamepadSpeed * seconds});
}

void ScrollRect::ScrollIntoView(const RectTransform& element) {
    RectTransform* v = viewport.get();
    if (!v) return;
    // Both rects in the viewport's own units: corners through the world (pixel) space.
    Vector3 vw[4], ew[4];
    v->GetWorldCorners(vw);
    element.GetWorldCorners(ew);
    float upp = UnitsPerPixel();
    // Corners run counter-clockwise from the bottom left: [0] bottom left, [2] top right.
    float above = (ew[2].y - vw[2].y) * upp;  // > 0: the element's top sticks out above the viewport
    float below = (vw[0].y - ew[0].y) * upp;  // > 0: its bottom sticks out below
    float left = (vw[0].x - ew[0].x) * upp, right = (ew[2].x - vw[2].x) * upp;
    Vector2 o = offset_;
    // With 2 units per pixel, a top edge 30 pixels too high lowers the offset by 60. When both
    // edges stick out, the top wins.
    if (vertical) {
        if (above > 0) o.y -= above;
        else if (below > 0) o.y += below;
    }
    if (horizontal) {
        if (left > 0) o.x -= left;
        else if (right > 0) o.x += right;
    }
    StopMovement();
    SetOffset(o);
}

void ScrollRect::OnPointerDown(const PointerEvent&) {
    dragging_ = true;
    // Pressing catches a fling that is still running, and the time stamp gives the first drag a
    // start to measure from.
    velocity_ = {};
    dragVelocity_ = {};
    lastDragTime_ = Time::unscaledTime();
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    // A drag that began on a control inside the view can arrive with no press here, so the drag
    // state is set up now.
    if (!dragging_) OnPointerDown(e);
    float upp = UnitsPerPixel();
    // The content follows the pointer: moving right lowers the x offset, moving up raises the y
    // offset.
    Vector2 move{horizontal ? -e.delta.x * upp : 0.f, vertical ? e.delta.y * upp : 0.f};
    SetOffset(offset_ + move);
    double now = Time::unscaledTime();
    float dt = static_cast<float>(now - lastDragTime_);
    // Two events with the same time stamp would divide by zero; the frame time, at least a
    // millisecond, stands in.
    if (dt <= 0) dt = std::max(Time::unscaledDeltaTime(), 1e-3f);
    lastDragTime_ = now;
    Vector2 measured = move * (1 / dt);
    // Smooths jittery samples: a steady 1000 units per second reads 600, 840, then 936 over the
    // first three events.
    dragVelocity_ = dragVelocity_ * 0.4f + measured * 0.6f;
}

void ScrollRect::OnPointerUp(const PointerEvent&) {
    dragging_ = false;
    // A finger that stopped before lifting does not fling.
    bool recent = Time::unscaledTime() - lastDragTime_ < 0.1;
    velocity_ = inertia && recent ? dragVelocity_ : Vector2{};
}

void ScrollRect::LateUpdate() {
    // The content or viewport may have changed size since the last frame: if the limit fell from
    // 900 to 300, an offset of 900 is pulled back to 300.
    Vector2 clamped = Clamp(offset_);
    if (clamped != offset_) {
        offset_ = clamped;
        Apply();
    }
    if (dragging_ || velocity_ == Vector2{}) return;
    float dt = Time::unscaledDeltaTime();
    Vector2 before = offset_;
    SetOffset(offset_ + velocity_ * dt);
    // The power makes the slowdown independent of frame rate: two half-second steps multiply to
    // the same 0.135 as one full second.
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
    // An axis that hit its end, or slowed to a crawl, stops.
    if (offset_.x == before.x || std::abs(velocity_.x) < 1) velocity_.x = 0;
    if (offset_.y == before.y || std::abs(velocity_.y) < 1) velocity_.y = 0;
}

// ---- RecyclingList ----

void RecyclingList::SetItemCount(int count) {
    count_ = std::max(0, count);
    Layout(true);
}

void RecyclingList::Refresh() { Layout(true); }

RectTransform* RecyclingList::RowFor(int index) const {
    for (const Row& r : rows_)
        if (r.index == index && r.rect) return r.rect.get();
    return nullptr;
}

void RecyclingList::LateUpdate() { Layout(false); }

void RecyclingList::Layout(bool rebindAll) {
    ScrollRect* scroll = scrollRect.get();
    RectTransform* content = scroll ? scroll->content.get() : nullptr;
    RectTransform* viewport = scroll ? scroll->viewport.get() : nullptr;
    if (!content || !viewport || !makeRow) return;
    const int cols = std::max(1, columns);
    const float strideY = cellSize.y + spacing.y, strideX = cellSize.x + spacing.x;
    // Rounds up, so 10 items in 3 columns take 4 lines.
    const int lines = (count_ + cols - 1) / cols;
    float height = 2 * padding + static_cast<float>(lines) * cellSize.y + static_cast<float>(std::max(0, lines - 1)) * spacing.y;
    float width = 2 * padding + static_cast<float>(cols) * cellSize.x + static_cast<float>(cols - 1) * spacing.x;
    if (content->size() != Vector2{width, height}) content->SetSize({width, height});

    // The pool covers a viewport's worth of lines plus one partly shown at each end.
    const int poolLines = static_cast<int>(std::ceil(viewport->size().y / strideY)) + 1;
    // With a 400 unit viewport and a stride of 132, poolLines is 4 + 1 = 5; a shorter list needs
    // just its own lines.
    const std::size_t pool = static_cast<std::size_t>(std::min(lines, poolLines) * cols);
    // The pool grows but does not shrink; slots past the current need are hidden below. A null row
    // ends this pass, and the next LateUpdate tries again.
    while (rows_.size() < pool) {
        RectTransform* row = makeRow(content);
        if (!row) return;
        rows_.push_back({row, -1});
    }
    const float top = scroll->offset().y - padding;
    const int firstLine = std::clamp(static_cast<int>(std::floor(top / strideY)), 0, std::max(0, lines - 1));
    const int first = firstLine * cols;
    // Each index keeps one slot (index mod pool) while it stays in the window, so scrolling rebinds only
    // the rows that came into view.
    for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
        Row& row = rows_[slot];
        RectTransform* rt = row.rect.get();
        if (!rt) continue;
        int index = -1;
        if (slot < pool) {
            // With pool 5 and first 7, base is 5: slots 2 to 4 show 7 to 9, and slots 0 and 1 wrap
            // to 10 and 11. Moving first to 8 changes slot 2 alone, from 7 to 12.
            int base = first - first % static_cast<int>(pool);
            index = base + static_cast<int>(slot);
            if (index < first) index += static_cast<int>(pool);
        }
        // The window can run past the last item. Resetting the index to -1 forces a rebind when
        // the slot is needed again.
        if (index < 0 || index >= count_) {
            if (rt->sceneObject().activeSelf()) rt->sceneObject().SetActive(false);
            row.index = -1;
            continue;
        }
        if (!rt->sceneObject().activeSelf()) rt->sceneObject().SetActive(true);
        if (index != row.index || rebindAll) {
            int line = index / cols, col = index % cols;
            rt->Place({0, 1}, {0, 1}, {0, 1},
                      {padding + static_cast<float>(col) * strideX, -(padding + static_cast<float>(line) * strideY)},
                      cellSize);
            // Stored before bindRow runs, so RowFor already finds this row from inside the
            // callback.
            row.index = index;
            if (bindRow) bindRow(*rt, index);
        }
    }
}

}  // namespace Korvane::Engine::Ui
