/*
 * Keeps a collider's settings in step with its registration in the physics world, and turns each
 * shape into world-space triangles. Setters store a value and, where it matters, call
 * ShapeChanged, which takes an enabled collider out of the world and registers it again; a
 * disabled one just holds the value until OnEnable. The size setters store bad numbers too:
 * refusing them is left to Validate, so a later good size can bring the collider back.
 * AppendTriangles reads the stored fields, so it needs no registration.
 */
#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/internal/BulletWorld.h"

namespace Korvane::Engine {

namespace {

// Infinity passes `v > 0`, so finiteness is tested as well; NaN fails both.
bool Positive(float v) { return std::isfinite(v) && v > 0; }

void AppendBox(const Transform& t, Vector3 center, Vector3 half, std::vector<Vector3>& vertices,
               std::vector<int>& indices) {
    const int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of `i` choose the sign of x, y and z: corner 5 is (+x, -y, +z). kFaces
        // depends on this numbering.
        const Vector3 corner{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
        vertices.push_back(t.TransformPoint(center + corner));
    }
    // Two triangles a face, in the order -Z, +Z, -Y, +Y, -X, +X, wound so that (b - a) × (c - a)
    // points out of the box: {0, 2, 1} gives +Y × +X = -Z.
    static constexpr int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : kFaces) indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
}

// A coarse latitude–longitude sphere (or the two caps and the tube of a capsule along local Y).
void AppendRound(const Transform& t, Vector3 center, float radius, float halfSegment, int axis,
                 std::vector<Vector3>& vertices, std::vector<int>& indices) {
    constexpr int kRings = 6, kSegments = 8;
    const int base = static_cast<int>(vertices.size());
    for (int r = 0; r <= kRings; ++r) {
        const float phi = Mathf::PI * float(r) / kRings;
        // Rings 0–3 shift up and rings 4–6 down, so the band between 3 and 4 spans the tube. With
        // radius 0.5 and halfSegment 0.5, ring 3 lies at y = 0.5 and ring 4 at -0.25 - 0.5 =
        // -0.75.
        const float y = std::cos(phi) * radius + (r <= kRings / 2 ? halfSegment : -halfSegment);
        const float ring = std::sin(phi) * radius;
        for (int s = 0; s < kSegments; ++s) {
            const float theta = 2 * Mathf::PI * float(s) / kSegments;
            Vector3 p{std::cos(theta) * ring, y, std::sin(theta) * ring};
            if (axis == 0) p = {p.y, p.x, p.z};
            if (axis == 2) p = {p.x, p.z, p.y};
            vertices.push_back(t.TransformPoint(center + p));
        }
    }
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSegments; ++s) {
            // The modulo closes the ring: segment 7 joins back to vertex 0. At the poles a ring
            // shrinks to a point, so one triangle of each quad there has no area.
            const int a = base + r * kSegments + s, b = base + r * kSegments + (s + 1) % kSegments;
            const int c = a + kSegments, d = b + kSegments;
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    }
}

}  // namespace

Collider::~Collider() {
    // The peer may have no physics world at this point, hence the test. The derived object is
    // already destroyed, so unregistering must not call kind() or Validate().
    if (auto* world = sceneObject().peer().GetSystem<PhysicsWorld>()) world->impl().Unregister(*this);
}

void Collider::OnEnable() { PhysicsWorld::Of(sceneObject().peer()).impl().Register(*this); }

void Collider::OnDisable() { PhysicsWorld::Of(sceneObject().peer()).impl().Unregister(*this); }

void Collider::ShapeChanged() {
    if (!isActiveAndEnabled()) return;
    auto& world = PhysicsWorld::Of(sceneObject().peer()).impl();
    // Also reached by an enabled collider that was refused and has no state, so Unregister has to
    // accept one that is not registered.
    world.Unregister(*this);
    world.Register(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    ShapeChanged();
}

void Collider::SetQueryOnly(bool queryOnly) {
    if (queryOnly == queryOnly_) return;
    queryOnly_ = queryOnly;
    // A solid collider only stores the flag; it takes effect when SetTrigger(true) rebuilds the
    // shape.
    if (isTrigger_) ShapeChanged();
}

void Collider::SetCenter(Vector3 c) {
    // Unlike a bad size, a non-finite centre is dropped here and the old one stays in use.
    if (!c.IsFinite() || c == center_) return;
    center_ = c;
    ShapeChanged();
}

void Collider::SetFriction(float f) {
    if (!std::isfinite(f) || f < 0 || f == friction_) return;
    friction_ = f;
    ShapeChanged();
}

void Collider::SetBounciness(float b) {
    if (!std::isfinite(b) || b == bounciness_) return;
    // Out-of-range values are clamped, not rejected as in SetFriction: 1.5 becomes 1.
    bounciness_ = Mathf::Clamp01(b);
    ShapeChanged();
}

// Null also while the collider is disabled or refused, even with a Rigidbody above it, so null
// alone does not prove static geometry.
Rigidbody* Collider::attachedRigidbody() const { return state_ && state_->body ? state_->body->rigidbody : nullptr; }

bool Collider::inWorld() const { return state_ != nullptr; }

void BoxCollider::SetSize(Vector3 s) {
    size_ = s;
    ShapeChanged();
}

const char* BoxCollider::Validate() const {
    return Positive(size_.x) && Positive(size_.y) && Positive(size_.z) && center().IsFinite()
               ? ""
               : "its size must be positive and finite";
}

void BoxCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    AppendBox(transform(), center(), size_ * 0.5f, vertices, indices);
}

void SphereCollider::SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
}

const char* SphereCollider::Validate() const {
    return Positive(radius_) && center().IsFinite() ? "" : "its radius must be positive and finite";
}

void SphereCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    AppendRound(transform(), center(), radius_, 0, 1, vertices, indices);
}

void CapsuleCollider::SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    height_ = h;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    direction_ = axis;
    ShapeChanged();
}

void CapsuleCollider::SetHeightAndCenter(float h, Vector3 c) {
    height_ = h;
    // Set quietly so that the world never holds the new height with the old centre. A non-finite
    // centre is dropped, but the height still applies.
    if (c.IsFinite()) SetCenterQuietly(c);
    ShapeChanged();
}

const char* CapsuleCollider::Validate() const {
    // The centre needs no test, since both ways of setting it drop non-finite values.
    if (!Positive(radius_) || !Positive(height_)) return "its radius and height must be positive and finite";
    if (direction_ < 0 || direction_ > 2) return "its direction must be 0 (X), 1 (Y) or 2 (Z)";
    return "";
}

void CapsuleCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    // Half the height less one cap: height 2 and radius 0.5 give 0.5. Height 0.6 would give -0.2,
    // which is raised to 0 and yields a sphere.
    AppendRound(transform(), center(), radius_, std::max(0.f, height_ * 0.5f - radius_), direction_, vertices,
                indices);
}

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    ShapeChanged();
}

const char* MeshCollider::Validate() const {
    // Tested before the remainder, because an empty list would pass it (0 % 3 is 0).
    if (indices_.size() < 3) return "its mesh has no triangles";
    if (indices_.size() % 3 != 0) return "its index count is not a multiple of three";
    for (const Vector3& v : vertices_)
        if (!v.IsFinite()) return "its mesh has a vertex that is not finite";
    for (int i : indices_)
        if (i < 0 || i >= int(vertices_.size())) return "its mesh has an index outside its vertices";
    return "";
}

void MeshCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    // Taken before the vertices are appended, so that the indices land on this mesh's part of a
    // shared list.
    const int base = static_cast<int>(vertices.size());
    for (const Vector3& v : vertices_) vertices.push_back(transform().TransformPoint(v));
    for (int i : indices_) indices.push_back(base + i);
}

}  // namespace Korvane::Engine
