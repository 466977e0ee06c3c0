#pragma once
// Colliders: the shapes the physics world knows a scene object by. A collider belongs to the nearest
// enabled Rigidbody on its object or above it; without one it is static and follows its transform.
// Sizes are in the object's local units, scaled by the transform's scale when the shape is built.
// A collider with a non-positive or non-finite size, or a mesh without triangles, is refused with a
// logged error and takes no part in the world. The body a collider belongs to is found when it is enabled
// (and again when a Rigidbody above it is enabled or disabled); after moving it under another body,
// disable and re-enable it.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {

class Rigidbody;
class PhysicsWorld;
struct ColliderState;

class Collider : public Component {
public:
    enum class Kind { Box, Sphere, Capsule, Mesh };

    ~Collider() override;

    virtual Kind kind() const = 0;

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // A query-only trigger (a hit box) is found by ray casts, sweeps and overlap queries and by nothing
    // else: it raises no trigger events and is never tested against other colliders. No effect while solid.
    bool isQueryOnly() const { return queryOnly_; }
    void SetQueryOnly(bool queryOnly);

    // Offset of the shape from the object's origin, local units.
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);

    // Surface response, used by the body the collider belongs to. friction >= 0, bounciness 0–1.
    float friction() const { return friction_; }
    void SetFriction(float f);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float b);

    // The body this collider moves with, or null for a static collider.
    Rigidbody* attachedRigidbody() const;
    // False while refused for bad input or while disabled.
    bool inWorld() const;

    // Appends this collider's surface as world-space triangles (for navigation builds).
    virtual void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;
    // Re-creates the shape after a size change.
    void ShapeChanged();
    // Empty when valid; otherwise why the shape is refused.
    virtual const char* Validate() const = 0;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldImpl;
    bool isTrigger_ = false;
    bool queryOnly_ = false;
    Vector3 center_;
    float friction_ = 0.6f;
    float bounciness_ = 0;
    ColliderState* state_ = nullptr;  // owned by the world while registered

protected:
    void SetCenterQuietly(Vector3 c) { center_ = c; }
};

class BoxCollider final : public Collider {
public:
    Kind kind() const override { return Kind::Box; }
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s);  // full extents, each > 0
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

protected:
    const char* Validate() const override;

private:
    Vector3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
public:
    Kind kind() const override { return Kind::Sphere; }
    float radius() const { return radius_; }
    void SetRadius(float r);  // > 0
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

protected:
    const char* Validate() const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    Kind kind() const override { return Kind::Capsule; }
    float radius() const { return radius_; }
    void SetRadius(float r);  // > 0
    // End to end, hemispheres included; a height below 2 × radius is treated as a sphere.
    float height() const { return height_; }
    void SetHeight(float h);  // > 0
    // Axis of the capsule: 0 = X, 1 = Y, 2 = Z.
    int direction() const { return direction_; }
    void SetDirection(int axis);
    // Height and centre together, rebuilding the shape once.
    void SetHeightAndCenter(float h, Vector3 c);
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

protected:
    const char* Validate() const override;

private:
    float radius_ = 0.5f;
    float height_ = 2;
    int direction_ = 1;
};

// A triangle mesh in the object's local space. Static only: on a simulated body it is refused.
class MeshCollider final : public Collider {
public:
    Kind kind() const override { return Kind::Mesh; }
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    // Three indices a triangle, each into `vertices`.
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

protected:
    const char* Validate() const override;

private:
    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
};

}  // namespace Korvane::Engine
