#pragma once
// Geometry of the widget kit, independent of scene objects and of the drawing library: rectangles,
// anchor layout, and the triangles of filled images (horizontal, vertical and radial fill over
// rectangle, rounded rectangle, ellipse and ring shapes). Coordinates: x right, y up.
#include <vector>

#include "engine/math/Vector.h"

namespace Korvane::Engine::Ui {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // (x, y) is the bottom-left corner

    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 size() const { return {width, height}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
};

// Where a child's pivot sits in its parent's local space (origin at the parent's pivot), given the
// parent's rect, the child's anchors, pivot and anchored position: the anchored position is measured
// from the pivot's point between the anchors.
Vector2 AnchorReference(const Rect& parentRect, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot);
// The child's size: the span between its anchors plus sizeDelta.
Vector2 RectSize(Vector2 parentSize, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta);
// The rect in the child's own local space (origin at its pivot).
Rect LocalRect(Vector2 size, Vector2 pivot);

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

enum class ImageShape { Rectangle, RoundedRectangle, Ellipse, Ring };
enum class FillMethod { Horizontal, Vertical, Radial360 };
// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right, 2 top, 3 left.
struct ImageShapeParams {
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 0;    // rounded rectangle, UI units
    float ringThickness = 10;  // ring, UI units from the outer edge inward
    bool filled = false;       // false draws the whole shape
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;      // 0..1
    bool fillClockwise = true;
};

struct UiVertex {
    Vector2 pos;
    Vector2 uv;  // 0..1 across the rect, v up
};

// Appends triangles (three vertices each) covering the visible part of the shape in `rect`.
void BuildImageGeometry(const Rect& rect, const ImageShapeParams& params, std::vector<UiVertex>& out);

// Whether `p` lies inside the convex quad a-b-c-d (either winding).
bool QuadContains(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Vector2 p);

}  // namespace Korvane::Engine::Ui
