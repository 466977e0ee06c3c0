/*
 * Static front to the physics world: it screens and converts arguments, then hands the work to a
 * PhysicsWorldImpl. Most calls use the current peer's world; without a current peer queries find
 * nothing, setters do nothing and getters return defaults. The collider-pair calls instead take
 * the world from their first collider's peer. Line casts become ray casts, and both ray forms end
 * in RaycastIgnoring, so the checks there cover them all.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Peer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/internal/BulletWorld.h"

namespace Korvane::Engine {

namespace {

// The world takes a ray as two end points, so an infinite length must be cut: direction (0, 0, 1)
// times infinity would give NaN in x and y.
constexpr float kLongestRay = 1e6f;

PhysicsWorldImpl* CurrentWorld() {
    Peer* peer = Peer::CurrentOrNull();
    return peer ? &PhysicsWorld::Of(*peer).impl() : nullptr;
}

}  // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    return RaycastIgnoring(origin, direction, hit, maxDistance, layerMask, {}, triggers);
}

bool Physics::RaycastIgnoring(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                              IgnoredColliders ignored, QueryTriggerInteraction triggers) {
    const Vector3 n = direction.normalized();
    // NaN has its own test because `NaN <= 0` is false. An infinite distance is allowed and capped
    // below.
    if (n == Vector3::zero() || !origin.IsFinite() || !n.IsFinite() || std::isnan(maxDistance) || maxDistance <= 0)
        return false;
    PhysicsWorldImpl* world = CurrentWorld();
    if (!world) return false;
    const float length = std::min(maxDistance, kLongestRay);
    return world->Raycast(ToBt(origin), ToBt(origin + n * length), hit, layerMask, triggers, nullptr, ignored);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask, QueryTriggerInteraction triggers) {
    if (!start.IsFinite() || !end.IsFinite()) return false;
    const Vector3 d = end - start;
    // `d` goes in at full length, as RaycastIgnoring normalises it. When start equals end the
    // direction is zero and nothing is hit.
    return Raycast(start, d, hit, d.magnitude(), layerMask, triggers);
}

bool Physics::Linecast(Vector3 start, Vector3 end, int layerMask, QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Linecast(start, end, hit, layerMask, triggers);
}

bool Physics::StaticGeometryBetween(Vector3 start, Vector3 end, int layerMask) {
    if (!start.IsFinite() || !end.IsFinite()) return false;
    const Vector3 direction = (end - start).normalized();
    // Each pass finds the nearest solid hit and, if it belongs to a body, restarts just beyond it.
    // At most eight hits are examined; if all are bodies the answer is false, whatever lies
    // farther on.
    for (int i = 0; i < 8; ++i) {
        RaycastHit hit;
        if (!Linecast(start, end, hit, layerMask, QueryTriggerInteraction::Ignore)) return false;
        if (!hit.collider || !hit.collider->attachedRigidbody()) return true;
        start = hit.point + direction * 0.01f;
        // The 1 cm step can overshoot the end: a hit 4.995 m along a 5 m segment restarts at 5.005
        // m. The next cast would then run backwards, so the search stops here.
        if (Vector3::Dot(end - start, direction) <= 0) return false;
    }
    return false;
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorldImpl* world = CurrentWorld();
    // Direction and distance are passed on as given, without the normalising and length cap that
    // rays get here.
    return world && world->SphereCast(origin, radius, direction, maxDistance, hit, layerMask, triggers);
}

int Physics::OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results, int layerMask,
                                   QueryTriggerInteraction triggers) {
    PhysicsWorldImpl* world = CurrentWorld();
    return world ? world->OverlapSphere(position, radius, results, layerMask, triggers) : 0;
}

int Physics::OverlapSphere(Vector3 position, float radius, std::vector<Collider*>& results, int layerMask,
                           QueryTriggerInteraction triggers) {
    // Starts with the room the caller's vector already has, at least 64, so a reused vector seldom
    // needs to allocate.
    results.resize(std::max<std::size_t>(results.capacity(), 64));
    while (true) {
        const int n = OverlapSphereNonAlloc(position, radius, results, layerMask, triggers);
        // A full buffer may mean that colliders were left out, so only a count below the size is
        // final. Exactly 64 hits in 64 slots cause a second pass with 128.
        if (n < int(results.size())) {
            results.resize(std::size_t(n));
            return n;
        }
        results.resize(results.size() * 2);
    }
}

bool Physics::CheckSphere(Vector3 position, float radius, int layerMask, QueryTriggerInteraction triggers) {
    // One slot is enough, as only whether anything touches matters.
    Collider* one[1];
    return OverlapSphereNonAlloc(position, radius, one, layerMask, triggers) > 0;
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    // The pair is kept in the world of a's peer, and GetIgnoreCollision looks there too, so
    // swapping the arguments gives the same answer only when both colliders share a peer.
    PhysicsWorldImpl& world = PhysicsWorld::Of(a.sceneObject().peer()).impl();
    auto same = [&](const PhysicsWorldImpl::IgnorePair& p) {
        return (p.a == &a && p.b == &b) || (p.a == &b && p.b == &a);
    };
    const bool present = std::any_of(world.ignores.begin(), world.ignores.end(), same);
    // Keeps each pair in the list at most once, in either order, and skips ApplyIgnores when
    // nothing changes.
    if (ignore == present) return;
    if (ignore) world.ignores.push_back({&a, &b});
    else std::erase_if(world.ignores, same);
    world.ApplyIgnores();
}

bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) {
    PhysicsWorldImpl& world = PhysicsWorld::Of(a.sceneObject().peer()).impl();
    return std::any_of(world.ignores.begin(), world.ignores.end(), [&](const PhysicsWorldImpl::IgnorePair& p) {
        return (p.a.get() == &a && p.b.get() == &b) || (p.a.get() == &b && p.b.get() == &a);
    });
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    PhysicsWorldImpl* world = CurrentWorld();
    if (!world || a < 0 || a > 31 || b < 0 || b > 31) return;
    auto set = [&](int x, int y) {
        // One word a layer, one bit for each layer it ignores: (3, 5) sets bit 5 of word 3 and,
        // through the second call, bit 3 of word 5. GetIgnoreLayerCollision can therefore read
        // just one side.
        auto& bits = world->ignoredLayers[static_cast<std::size_t>(x)];
        bits = ignore ? bits | (std::uint32_t{1} << y) : bits & ~(std::uint32_t{1} << y);
    };
    set(a, b);
    set(b, a);
    // Recomputed over all layers, since resuming one pair may leave others ignored.
    world->anyIgnoredLayers = std::any_of(world->ignoredLayers.begin(), world->ignoredLayers.end(),
                                          [](std::uint32_t bits) { return bits != 0; });
    // Pairs that already exist need dropping only when an ignore begins; resuming has none to
    // remove.
    if (ignore) world->DropIgnoredLayerPairs();
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    PhysicsWorldImpl* world = CurrentWorld();
    // The range test guards both the array index and the shift; a layer outside 0–31 reads as not
    // ignored.
    if (!world || a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (world->ignoredLayers[static_cast<std::size_t>(a)] >> b) & 1;
}

Vector3 Physics::gravity() {
    PhysicsWorldImpl* world = CurrentWorld();
    // Without a current peer this stays at 9.81 m/s² downwards, whatever was passed to SetGravity.
    return world ? FromBt(world->world.getGravity()) : Vector3{0, -9.81f, 0};
}

void Physics::SetGravity(Vector3 g) {
    if (!g.IsFinite()) return;
    if (PhysicsWorldImpl* world = CurrentWorld()) world->world.setGravity(ToBt(g));
}

bool Physics::queriesHitTriggers() {
    PhysicsWorldImpl* world = CurrentWorld();
    return !world || world->queriesHitTriggers;
}

void Physics::SetQueriesHitTriggers(bool hit) {
    if (PhysicsWorldImpl* world = CurrentWorld()) world->queriesHitTriggers = hit;
}

void Physics::SyncTransforms() {
    // Needed when a query must see a static collider moved since the last fixed step; otherwise it
    // is still found at its old place.
    if (PhysicsWorldImpl* world = CurrentWorld()) world->SyncStatic();
}

}  // namespace Korvane::Engine
