#pragma once
// Plain records and enumerations shared by the physics queries, bodies and notifications.
#include <cstdint>
#include <type_traits>

#include "engine/core/Layers.h"  // LayerMask: bit i selects render layer i (0–31)
#include "engine/math/Vector.h"

namespace Korvane::Engine {

class Collider;
class Rigidbody;
class Transform;

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction {
    UseGlobal,  // as Physics::queriesHitTriggers says (true unless changed)
    Ignore,
    Collide,
};

// How Rigidbody::AddForce interprets its vector.
enum class ForceMode {
    Force,           // newtons, applied over the next step
    Acceleration,    // m/s², over the next step, mass ignored
    Impulse,         // N·s, at once
    VelocityChange,  // m/s, at once, mass ignored
};

// The colliders a query looks past, as a test of the caller's: `test(collider)` true means ignored. It
// refers to the caller's test, which must outlive the query; an empty one ignores nothing.
class IgnoredColliders {
public:
    IgnoredColliders() = default;
    template <class Test>
        requires(!std::is_same_v<std::remove_cvref_t<Test>, IgnoredColliders> &&
                 std::is_invocable_r_v<bool, const Test&, const Collider*>)
    IgnoredColliders(const Test& test)  // NOLINT(google-explicit-constructor): a test is what it stands for
        : test_(&test), call_([](const void* t, const Collider* c) -> bool { return (*static_cast<const Test*>(t))(c); }) {}

    bool operator()(const Collider* c) const { return call_ && call_(test_, c); }

private:
    const void* test_ = nullptr;
    bool (*call_)(const void*, const Collider*) = nullptr;
};

// The first hit of a ray: what was hit, where, and how far along the ray.
struct RaycastHit {
    Collider* collider = nullptr;
    Transform* transform = nullptr;  // the hit collider's transform
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    Vector3 point;
    Vector3 normal;
    float distance = 0;  // metres from the ray's origin
};

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // points from the other collider towards this one
    float separation = 0;
};

// Delivered to OnCollisionEnter: the other party of a new contact.
struct Collision {
    static constexpr int MaxContacts = 4;

    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other collider's body, if any
    Transform* transform = nullptr;  // the other collider's transform
    Vector3 relativeVelocity;        // other's velocity minus ours at the first contact
    ContactPoint contacts[MaxContacts];
    int contactCount = 0;
};

// One limit of a character joint.
struct SoftJointLimit {
    float limit = 0;            // degrees
    float bounciness = 0;       // 0–1
    float contactDistance = 0;  // degrees before the limit at which it starts acting, >= 0
};

}  // namespace Korvane::Engine
