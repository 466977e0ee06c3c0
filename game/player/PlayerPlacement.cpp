/*
 * Finds standing room for a player body by measuring distances to the other bodies and probing
 * static geometry. Each public call gathers the other bodies' positions once and hands that list
 * to the file-local helpers, so the candidates of one search don't walk the scene again. Pick
 * tries the given points first and falls back to the ring search that Beside also uses. Nothing is
 * reserved: a place counts as taken only once a body stands there, so each body must be moved
 * before the next one is placed.
 */
#include "game/player/PlayerPlacement.h"

#include <array>
#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/BaseNetworkPlayer.h"

namespace Korvane::Tessary {

using Engine::Vector3;

namespace {
constexpr int Rings = 3;
constexpr int StepsPerRing = 8;

// Ground within a step of the feet.
bool OnGround(Vector3 feet) {
    // The segment runs from 0.5 above the feet to 0.75 below, so ground slightly higher than the
    // feet counts too.
    return Engine::Physics::StaticGeometryBetween(feet + Vector3{0, 0.5f, 0}, feet - Vector3{0, 0.75f, 0});
}

// Whether a standing body at `feet` touches static geometry above the height of a step.
bool InGeometry(Vector3 feet) {
    std::array<Engine::Collider*, 8> touching{};
    // Sphere centres at 0.9 and 1.4 cover heights 0.5 to 1.3 and 1.0 to 1.8; they overlap, leaving
    // no gap between them.
    for (float height : {0.5f + PlayerPlacement::BodyRadius, PlayerPlacement::BodyHeight - PlayerPlacement::BodyRadius}) {
        const int count = Engine::Physics::OverlapSphereNonAlloc(feet + Vector3{0, height, 0}, PlayerPlacement::BodyRadius,
                                                                 touching, Engine::LayerMask::DefaultRaycastLayers,
                                                                 Engine::QueryTriggerInteraction::Ignore);
        // A collider attached to a rigidbody isn't static geometry, so it doesn't rule the place
        // out.
        for (int i = 0; i < count; ++i)
            if (!touching[static_cast<std::size_t>(i)]->attachedRigidbody()) return true;
    }
    return false;
}

// Where the scene's player bodies other than `self` stand, gathered once for the many places tried.
std::vector<Vector3> OtherBodies(const Engine::SceneObject* self) {
    std::vector<Vector3> at;
    for (BaseNetworkPlayer* body : Engine::Peer::Current().scene().FindObjectsOfType<BaseNetworkPlayer>())
        if (&body->sceneObject() != self) at.push_back(body->transform().position());
    return at;
}

bool TakenAmong(const std::vector<Vector3>& bodies, Vector3 at) {
    // The distance includes height, so a body 1.5 or more straight above or below doesn't take the
    // place.
    for (const Vector3& body : bodies)
        if (Vector3::Distance(body, at) < PlayerPlacement::Clearance) return true;
    return false;
}

Vector3 BesideAmong(const std::vector<Vector3>& bodies, Vector3 wanted) {
    if (!TakenAmong(bodies, wanted)) return wanted;
    const bool grounded = OnGround(wanted);
    for (int ring = 1; ring <= Rings; ++ring)
        for (int step = 0; step < StepsPerRing; ++step) {
            // Eight steps of 45 degrees: on ring 1, step 2 lies 1.5 units along z.
            const float angle = 6.2831853f * static_cast<float>(step) / StepsPerRing;
            const float radius = PlayerPlacement::Clearance * static_cast<float>(ring);
            const Vector3 at = wanted + Vector3{std::cos(angle) * radius, 0, std::sin(angle) * radius};
            // The distance test comes first, which spares the physics queries for occupied places.
            if (TakenAmong(bodies, at) || InGeometry(at) || BaseNetworkPlayer::ServerWayBlocked(wanted, at) ||
                (grounded && !OnGround(at)))
                continue;
            return at;
        }
    return wanted;
}

}  // namespace

bool PlayerPlacement::Taken(Vector3 at, const Engine::SceneObject* self) { return TakenAmong(OtherBodies(self), at); }

Vector3 PlayerPlacement::Beside(Vector3 wanted, const Engine::SceneObject* self) {
    return BesideAmong(OtherBodies(self), wanted);
}

Vector3 PlayerPlacement::Pick(const std::vector<Engine::Transform*>& points, std::mt19937& random,
                              const Engine::SceneObject* self) {
    const std::vector<Vector3> bodies = OtherBodies(self);
    std::vector<Vector3> free;
    for (const Engine::Transform* point : points)
        if (!TakenAmong(bodies, point->position())) free.push_back(point->position());
    if (!free.empty()) return free[std::uniform_int_distribution<std::size_t>(0, free.size() - 1)(random)];
    // Both bounds are inclusive, hence the minus one; with no points it would wrap around, so the
    // list must not be empty.
    const auto any = std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(random);
    return BesideAmong(bodies, points[any]->position());
}

}  // namespace Korvane::Tessary
