#pragma once
// The rectangle of a UI element: anchors and pivot in the parent's rect, a size, and the position of the
// pivot (the object's Transform local position, in the parent's UI units). Widgets live under a Canvas,
// whose transform maps UI units to window pixels, so an element's world position is in pixels.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/ui/RefreshRecord.h"
#include "engine/ui/UiGeometry.h"

namespace Korvane::Engine::Ui {

class RectTransform : public Component, public RefreshSource {
public:
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v) { sizeDelta_ = v; }
    // Sets the size along the axes, keeping the anchors (sizeDelta absorbs the difference).
    void SetSize(Vector2 size);

    // The pivot's offset from its anchor reference point.
    Vector2 anchoredPosition();
    void SetAnchoredPosition(Vector2 v);

    // Anchors, pivot, size and position at once: the usual way to place a new element.
    void Place(Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 anchoredPosition, Vector2 sizeDelta);
    // Fills the parent with the given insets (left, bottom, right, top).
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

    // The rect in the element's own local space (origin at the pivot).
    Rect rect() const;
    Vector2 size() const;
    // Window-pixel corners, counter-clockwise from the bottom left.
    void GetWorldCorners(Vector3 out[4]) const;
    // Whether a window pixel (origin bottom left) is inside the rect, rotation and scale included.
    bool ContainsScreenPoint(Vector2 pixel) const;

    // Keeps anchored positions when the parent's rect changes (the canvas on a resize); run by the UI
    // system before layout and input whenever the tree may have changed.
    void SyncToParent();
    // Whether Place with these values would leave the anchors, pivot, size and anchor reference as they
    // are (the position aside).
    bool IsPlaced(Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta) const;

    void RecordRefreshState(RefreshRecord& out) const override;

    RectTransform* parentRectTransform() const;

private:
    Rect ParentRect() const;
    Vector2 CurrentReference() const;

    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f}, sizeDelta_{100, 100};
    Vector2 lastReference_;
    bool referenceKnown_ = false;
};

// Creates a scene object with a RectTransform under `parent` (which may be null for a canvas root).
RectTransform* CreateUiObject(std::string name, Transform* parent);
RectTransform* CreateUiObject(std::string name, RectTransform* parent);

}  // namespace Korvane::Engine::Ui
