#pragma once
// Where the server puts a player body that starts or comes back: never inside another player's body.
// Bodies created inside each other are thrown apart by the physics faster than anyone runs, which moves
// their owners further than the server's move check allows.
#include <random>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class SceneObject;
}

namespace Korvane::Tessary {

class PlayerPlacement {
public:
    // Units between the feet of two bodies put apart: two capsules with room to spare for where the
    // server last heard a moving owner was.
    static constexpr float Clearance = 1.5f;
    // The room a standing body needs clear of walls at a place beside a point, units: a capsule's radius
    // and a little more, and its height.
    static constexpr float BodyRadius = 0.4f;
    static constexpr float BodyHeight = 1.8f;

    // Whether a player body of the scene, living or dead, human or bot, other than `self` stands within
    // Clearance of `at`.
    static bool Taken(Engine::Vector3 at, const Engine::SceneObject* self = nullptr);
    // `wanted` when nobody stands there; otherwise the nearest place beside it, on rings of Clearance,
    // where nobody stands, where a body fits clear of walls, reachable from `wanted` without passing a wall and, when
    // `wanted` stands on ground, on ground too. `wanted` itself when no such place is near.
    static Engine::Vector3 Beside(Engine::Vector3 wanted, const Engine::SceneObject* self = nullptr);
    // A point of `points` (not empty) picked uniformly among those nobody stands on; when every one is
    // taken, a place beside one picked uniformly among all.
    static Engine::Vector3 Pick(const std::vector<Engine::Transform*>& points, std::mt19937& random,
                                const Engine::SceneObject* self = nullptr);
};

}  // namespace Korvane::Tessary
