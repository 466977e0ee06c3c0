/*
 * Works out world poses from the parent chain on demand and edits the tree they depend on. World
 * setters convert their input into the parent's space and pass it to the local setters, whose
 * changes end in Invalidate; that marks the subtree stale, and the next WorldPose call rebuilds
 * what is read. Both sides keep one rule: nothing below a stale transform is fresh. Re-parenting
 * therefore has to invalidate as well.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/SceneObject.h"

namespace Korvane::Engine {

namespace {
// A zero divisor gives 0 on that axis instead of infinity or NaN: (4, 6, 5) by (2, 0, 1) is (2, 0,
// 5).
Vector3 SafeDivide(Vector3 a, Vector3 b) {
    return {b.x != 0 ? a.x / b.x : 0.f, b.y != 0 ? a.y / b.y : 0.f, b.z != 0 ? a.z / b.z : 0.f};
}
}  // namespace

// Recurses up to the nearest fresh ancestor and caches each pose on the way back. The parent is
// refreshed before this flag clears, which the early return in Invalidate depends on.
const Transform::Pose& Transform::WorldPose() const {
    if (!worldStale_) return world_;
    if (parent_) {
        const Pose& above = parent_->WorldPose();
        // Scale, then rotate, then offset: under an unrotated parent at x = 10 with scale 2, local
        // x = 1 lands at 12.
        world_.position = above.position + above.rotation * Vector3::Scale(above.scale, localPosition_);
        // Local rotations are kept unit and the world one is made again from them each time, so the product
        // needs no normalising: its rounding does not build up.
        world_.rotation = above.rotation * localRotation_;
        world_.scale = Vector3::Scale(above.scale, localScale_);
    } else {
        world_ = {localPosition_, localRotation_, localScale_};
    }
    worldStale_ = false;
    return world_;
}

void Transform::Invalidate() {
    // Counted before the stale check, so a further change to an already stale transform still
    // shows.
    ++poseVersion_;
    if (poseChangeCounter_) ++*poseChangeCounter_;
    // A stale transform's children are stale too and were told when they became so; a fresh one's
    // parents are all fresh, so a change above always reaches it.
    if (worldStale_) return;
    worldStale_ = true;
    // A character's tree is told of each move: what its children's walk reads (up to their own list of
    // children, which may cross into a second line) is asked for before the walk reaches them.
    const std::span<Transform* const> children = children_.view();
    for (Transform* child : children) {
        __builtin_prefetch(child);
        __builtin_prefetch(reinterpret_cast<const char*>(&child->children_ + 1) - 1);
    }
    for (Transform* child : children) child->Invalidate();
}

void Transform::ChildList::PushBack(Transform* child) {
    if (size_ == capacity_) {
        const std::uint32_t capacity = capacity_ * 2;
        auto* grown = new Transform*[capacity];
        // The heap pointer shares storage with the in-place array, so the children are copied out
        // before it is written. The capacity changes last because it decides which of the two is
        // in use; it goes 3, 6, 12.
        std::copy_n(data(), size_, grown);
        if (!inPlace()) delete[] heap_;
        heap_ = grown;
        capacity_ = capacity;
    }
    data()[size_++] = child;
}

// Capacity never shrinks, so a list that moved to the heap stays there.
void Transform::ChildList::Erase(const Transform* child) {
    Transform** first = data();
    size_ = static_cast<std::uint32_t>(std::remove(first, first + size_, child) - first);
}

Vector3 Transform::lossyScale() const { return parent_ ? WorldPose().scale : localScale_; }

void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(Quaternion q) {
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    // Setting both together invalidates the subtree once, not twice.
    if (!parent_) return SetLocalPositionAndRotation(p, q);
    SetLocalPositionAndRotation(parent_->InverseTransformPoint(p), Quaternion::Inverse(parent_->rotation()) * q);
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    const Pose& pose = WorldPose();
    return pose.position + pose.rotation * Vector3::Scale(pose.scale, local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    const Pose& pose = WorldPose();
    return SafeDivide(Quaternion::Inverse(pose.rotation) * (world - pose.position), pose.scale);
}

// Multiplies matrices up the whole chain on each call, uncached. It keeps the shear of a rotated
// child under uneven scale, which a Pose cannot hold.
Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
    Vector3 dir = worldTarget - position();
    // A target within about 1e-6 units gives no usable direction, so the rotation stays.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// True for the transform itself too, which is how SetParent refuses self-parenting.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return true;
    if (newParent && newParent->IsChildOf(*this)) return false;
    // Read before detaching, since all four values depend on the old parent.
    bool wasActive = owner_->activeInHierarchy();
    Vector3 p = position();
    Quaternion r = rotation();
    Vector3 s = lossyScale();
    DetachFromParent();
    parent_ = newParent;
    if (newParent) newParent->children_.PushBack(this);
    // A former root was not invalidated by the detach, so it needs this.
    Invalidate();
    if (worldPositionStays) {
        SetPosition(p);
        SetRotation(r);
        SetLocalScale(newParent ? SafeDivide(s, newParent->lossyScale()) : s);
    }
    bool nowActive = owner_->activeInHierarchy();
    // Runs last, when the new parent and pose are in place.
    if (wasActive != nowActive) owner_->PropagateActivation(nowActive);
    return true;
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    parent_->children_.Erase(this);
    parent_ = nullptr;
    Invalidate();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

// Takes the first sibling matching each part and never backtracks: with two children named "Arm",
// "Arm/Hand" searches only the first. An empty path gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->children_)
            if (c->sceneObject().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return current == this ? nullptr : const_cast<Transform*>(current);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetAsLastSibling() {
    if (!parent_) return;
    // Erasing first leaves room, so the push never reallocates. Order does not affect poses, so
    // nothing is invalidated.
    parent_->children_.Erase(this);
    parent_->children_.PushBack(this);
}

}  // namespace Korvane::Engine
