#pragma once
// Position, rotation and scale of a scene object, relative to its parent. World values are computed
// from the parent chain on demand and kept until this transform or one above it changes.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/math/Quaternion.h"

namespace Korvane::Engine {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& sceneObject() const { return *owner_; }

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    // Setting the value a transform already has changes nothing, so nothing below it is told.
    void SetLocalPosition(Vector3 p) {
        if (p == localPosition_) return;
        localPosition_ = p;
        Invalidate();
    }
    void SetLocalRotation(Quaternion q) {
        q = q.normalized();
        if (q == localRotation_) return;
        localRotation_ = q;
        Invalidate();
    }
    void SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
        q = q.normalized();
        if (p == localPosition_ && q == localRotation_) return;
        localPosition_ = p;
        localRotation_ = q;
        Invalidate();
    }
    void SetLocalScale(Vector3 s) {
        if (s == localScale_) return;
        localScale_ = s;
        Invalidate();
    }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    // Changes whenever the world pose may have changed (this transform or one above it was set or
    // re-parented), so that a consumer can skip one that did not move.
    std::uint32_t poseVersion() const { return poseVersion_; }
    // A counter this transform adds one to whenever its world pose may have changed, so that a consumer
    // watching many transforms learns with one comparison that none of them moved. Null: none.
    void SetPoseChangeCounter(std::uint32_t* counter) { poseChangeCounter_ = counter; }
    std::uint32_t* poseChangeCounter() const { return poseChangeCounter_; }

    // Asks the memory for what reading the world pose touches (the pose, and the locals a stale one is
    // worked out from), for a loop over many transforms to call a few ahead of each.
    void PrefetchPose() const {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
        __builtin_prefetch(reinterpret_cast<const char*>(&localScale_ + 1) - 1);
    }
    // Asks for what a local set reads and writes (the local pose, and the version and children it
    // invalidates), so that a rig setting a dozen bones waits on them together rather than one by one.
    void PrefetchForSet() const {
        __builtin_prefetch(this, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&children_ + 1) - 1);
        __builtin_prefetch(&localRotation_, 1);
    }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    Vector3 lossyScale() const;
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q);

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }

    void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }
    // Rotates by Euler degrees about the object's own axes.
    void Rotate(Vector3 eulerDelta) { SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDelta)); }
    void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up());

    Transform* parent() const { return parent_; }
    Transform& root();
    // Keeps the world position, rotation and scale by default; a parent that is this transform or one of
    // its descendants is refused.
    bool SetParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    // In sibling order; a change of this transform's children invalidates it.
    std::span<Transform* const> children() const { return children_.view(); }
    // A direct child by name, or a path of names separated by '/'.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;
    void SetAsLastSibling();

private:
    friend class SceneObject;
    friend class Scene;
    void DetachFromParent();
    struct Pose {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
    };
    const Pose& WorldPose() const;
    // Marks the world pose of this transform and everything below it stale. A stale transform's children
    // are stale already, so the walk stops there.
    void Invalidate();

    // The children in sibling order, the first few in place: a move walks a character's tree through the
    // lines it changes the versions on, not through a block of pointers elsewhere for every bone that has
    // children. More than fit in place move to the heap together.
    class ChildList {
    public:
        ChildList() = default;
        ChildList(const ChildList&) = delete;
        ChildList& operator=(const ChildList&) = delete;
        ~ChildList() {
            if (!inPlace()) delete[] heap_;
        }

        std::span<Transform* const> view() const { return {data(), size_}; }
        Transform* const* begin() const { return data(); }
        Transform* const* end() const { return data() + size_; }
        std::size_t size() const { return size_; }
        Transform* operator[](std::size_t i) const { return data()[i]; }
        void PushBack(Transform* child);
        // Takes the child out, the others keeping their order.
        void Erase(const Transform* child);

    private:
        static constexpr std::uint32_t kInPlace = 3;  // a humanoid bone has at most three
        bool inPlace() const { return capacity_ == kInPlace; }
        Transform* const* data() const { return inPlace() ? inPlace_ : heap_; }
        Transform** data() { return inPlace() ? inPlace_ : heap_; }

        std::uint32_t size_ = 0;
        std::uint32_t capacity_ = kInPlace;
        union {
            Transform* inPlace_[kInPlace]{};
            Transform** heap_;
        };
    };

    // What a change and a world pose read come first, so that walking many transforms touches little.
    Transform* parent_ = nullptr;
    std::uint32_t poseVersion_ = 1;
    mutable bool worldStale_ = true;
    std::uint32_t* poseChangeCounter_ = nullptr;
    ChildList children_;
    mutable Pose world_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    SceneObject* owner_;
};

// Inline, with the cached pose read in place: physics, navigation and the rigs read thousands a frame.
inline Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    return worldStale_ ? WorldPose().position : world_.position;
}

inline Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    return worldStale_ ? WorldPose().rotation : world_.rotation;
}

}  // namespace Korvane::Engine
