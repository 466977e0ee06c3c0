/*
 * Keeps an element's rectangle in terms of its parent's: the size is derived on demand from
 * anchors and sizeDelta_, while the position lives in the Transform. lastReference_ holds the
 * anchor point that position was last measured from, and the anchored position is the difference
 * between the two. Reads and writes of the anchored position therefore call SyncToParent first,
 * and changes to anchors or pivot discard the stored reference.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/SceneObject.h"

namespace Korvane::Engine::Ui {

RectTransform* RectTransform::parentRectTransform() const {
    Transform* p = transform().parent();
    return p ? p->sceneObject().GetComponent<RectTransform>() : nullptr;
}

// Nothing is cached: each call walks up the chain of parent rects, so a parent's new size shows at
// once. Without a parent rect, the parent size counts as zero.
Vector2 RectTransform::size() const {
    RectTransform* parent = parentRectTransform();
    Vector2 parentSize = parent ? parent->size() : Vector2{};
    return RectSize(parentSize, anchorMin_, anchorMax_, sizeDelta_);
}

Rect RectTransform::rect() const { return LocalRect(size(), pivot_); }

Rect RectTransform::ParentRect() const {
    RectTransform* parent = parentRectTransform();
    return parent ? parent->rect() : Rect{};
}

Vector2 RectTransform::CurrentReference() const { return AnchorReference(ParentRect(), anchorMin_, anchorMax_, pivot_); }

// Moves the element by as much as its reference moved: from 100 to 150, a local x of 120 becomes
// 170 and the anchored x stays 20. With no known reference it only stores the current one.
void RectTransform::SyncToParent() {
    Vector2 ref = CurrentReference();
    if (referenceKnown_ && ref != lastReference_) {
        Vector3 p = transform().localPosition();
        Vector2 d = ref - lastReference_;
        transform().SetLocalPosition({p.x + d.x, p.y + d.y, p.z});
    }
    lastReference_ = ref;
    referenceKnown_ = true;
}

bool RectTransform::IsPlaced(Vector2 aMin, Vector2 aMax, Vector2 piv, Vector2 sd) const {
    // The last two tests make sure no shift from SyncToParent is still due; all comparisons are
    // exact.
    return anchorMin_ == aMin && anchorMax_ == aMax && pivot_ == piv && sizeDelta_ == sd && referenceKnown_ &&
           lastReference_ == CurrentReference();
}

void RectTransform::RecordRefreshState(RefreshRecord& out) const {
    out.Add(anchorMin_);
    out.Add(anchorMax_);
    out.Add(pivot_);
    out.Add(sizeDelta_);
    // SyncToParent writes these two during a refresh, so recording them shows when it changed
    // something.
    out.Add(lastReference_);
    out.Add(referenceKnown_);
}

Vector2 RectTransform::anchoredPosition() {
    SyncToParent();
    Vector3 p = transform().localPosition();
    return Vector2{p.x, p.y} - lastReference_;
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    SyncToParent();
    Vector3 p = transform().localPosition();
    transform().SetLocalPosition({lastReference_.x + v.x, lastReference_.y + v.y, p.z});
}

// Changing anchors or pivot keeps the anchored position, as a designer placing an element expects.
void RectTransform::SetAnchorMin(Vector2 v) { SetAnchors(v, anchorMax_); }
void RectTransform::SetAnchorMax(Vector2 v) { SetAnchors(anchorMin_, v); }
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    // Read before the anchors change, while the old reference still applies.
    Vector2 ap = anchoredPosition();
    anchorMin_ = min;
    anchorMax_ = max;
    // Makes the next sync adopt the new reference instead of first shifting a position that is
    // about to be overwritten.
    referenceKnown_ = false;
    SetAnchoredPosition(ap);
}
void RectTransform::SetPivot(Vector2 v) {
    Vector2 ap = anchoredPosition();
    pivot_ = v;
    referenceKnown_ = false;
    SetAnchoredPosition(ap);
}

void RectTransform::SetSize(Vector2 s) {
    RectTransform* parent = parentRectTransform();
    Vector2 parentSize = parent ? parent->size() : Vector2{};
    // Takes off the part of the size the anchors supply: for 300 in a parent of 400 with anchors
    // at 0 and 1, sizeDelta is -100.
    sizeDelta_ = {s.x - parentSize.x * (anchorMax_.x - anchorMin_.x), s.y - parentSize.y * (anchorMax_.y - anchorMin_.y)};
}

void RectTransform::Place(Vector2 aMin, Vector2 aMax, Vector2 piv, Vector2 pos, Vector2 sd) {
    anchorMin_ = aMin;
    anchorMax_ = aMax;
    pivot_ = piv;
    sizeDelta_ = sd;
    referenceKnown_ = false;
    // Comes last, because the reference depends on the anchors and pivot just stored.
    SetAnchoredPosition(pos);
}

// In a parent 200 wide, insets of 10 left and 30 right give a size delta of -40 and a position of
// -10: width 160, from 10 to 170.
void RectTransform::Stretch(float left, float bottom, float right, float top) {
    // With anchors at the corners the pivot's point moves with the insets.
    Place({0, 0}, {1, 1}, {0.5f, 0.5f}, {(left - right) * 0.5f, (bottom - top) * 0.5f}, {-(left + right), -(bottom + top)});
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    Rect r = rect();
    const Transform& t = transform();
    out[0] = t.TransformPoint({r.x, r.y, 0});
    out[1] = t.TransformPoint({r.x + r.width, r.y, 0});
    out[2] = t.TransformPoint({r.x + r.width, r.y + r.height, 0});
    out[3] = t.TransformPoint({r.x, r.y + r.height, 0});
}

bool RectTransform::ContainsScreenPoint(Vector2 pixel) const {
    Vector3 c[4];
    GetWorldCorners(c);
    return QuadContains({c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}, pixel);
}

RectTransform* CreateUiObject(std::string name, Transform* parent) {
    SceneObject* o = SceneObject::Create(std::move(name), parent);
    return o->AddComponent<RectTransform>();
}

// An untyped nullptr fits both overloads equally and will not compile, so a root needs a typed
// null pointer.
RectTransform* CreateUiObject(std::string name, RectTransform* parent) {
    return CreateUiObject(std::move(name), parent ? &parent->transform() : nullptr);
}

}  // namespace Korvane::Engine::Ui
