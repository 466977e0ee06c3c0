/*
 * Spawns one networked zombie per call, trying to keep its appearance out of the players' view.
 * SpawnZombie first collects the players in range into shared member fields, then draws scattered
 * points around shuffled locations until HiddenFromPlayers, which reads those fields, accepts one.
 * The tries are bounded, so a spawn is never held up by a map without cover.
 */
#include "game/modes/RegionalZombieSpawner.h"

#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/BaseNetworkPlayer.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Vector3;

// Relies on the overlap query in SpawnZombie having just filled the array; entries from
// numOfPlayersInRange on may be left over from earlier calls.
bool RegionalZombieSpawner::HiddenFromPlayers(Vector3 candidate) const {
    for (int i = 0; i < numOfPlayersInRange; ++i) {
        const Vector3 eye = playersCollidersInRange[static_cast<std::size_t>(i)]->transform().position() +
                            Tessary::BaseNetworkPlayer::PlayerCenterOffset;
        // A line that hits nothing means a clear view, and one such player is enough to reject the
        // point. Triggers are ignored, as they don't block sight.
        if (!Engine::Physics::Linecast(candidate, eye, CanPlayerSeeLineCastMask, Engine::QueryTriggerInteraction::Ignore))
            return false;
    }
    return true;
}

Engine::SceneObject* RegionalZombieSpawner::SpawnZombie(const std::string& zombieTemplate) {
    if (!Netcode::ServerActiveOrWarn("RegionalZombieSpawner.SpawnZombie")) return nullptr;
    if (Locations.empty()) {
        Engine::Log::Error("RegionalZombieSpawner.SpawnZombie(): no spawn locations", this);
        return nullptr;
    }
    // Built on first use and kept, so later calls go on through the shuffled order instead of
    // starting afresh.
    if (!SpawnPositionRandomizer)
        SpawnPositionRandomizer = std::make_unique<Utilities::FisherYatesShuffle<Engine::Transform*>>(Locations);
    const std::string& chosen = zombieTemplate.empty() ? normalZombieTemplate : zombieTemplate;

    // The array's 32 slots cap the result; colliders beyond that are not considered in the sight
    // test.
    numOfPlayersInRange = Engine::Physics::OverlapSphereNonAlloc(transform().position(), PlayerDetectRadius,
                                                                 playersCollidersInRange, PlayersInRangeOverlapseMask);
    if (numOfPlayersInRange == 0) {
        Engine::Log::Info("RegionalZombieSpawner.SpawnZombie(). No Player Found in Range. ", this);
        return nullptr;
    }

    // A point inside the unit sphere, by rejection; only its horizontal part scatters the spawn.
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    auto insideUnitSphere = [&] {
        while (true) {
            Vector3 u{unit(random_), unit(random_), unit(random_)};
            if (u.sqrMagnitude() <= 1) return u;
        }
    };
    // Two tries per location on average: 3 locations allow 6. If none is hidden, the last
    // candidate is used.
    const int maxTries = 2 * static_cast<int>(Locations.size());
    Vector3 candidate;
    int tries = 0;
    while (tries < maxTries) {
        ++tries;
        const Vector3 location = SpawnPositionRandomizer->GetNextRandomElement()->position();
        const Vector3 u = insideUnitSphere();
        // With u = (0.5, 0.8, -0.3) and a radius of 2, the offset is (1, 0, -0.6), so the
        // location's height is kept.
        candidate = location + Vector3{u.x * spawnRadiusFromSpawnLocations, 0, u.z * spawnRadiusFromSpawnLocations};
        if (HiddenFromPlayers(candidate)) break;
    }
    lastTries_ = tries;
    std::ostringstream point;
    point << "(" << candidate.x << ", " << candidate.y << ", " << candidate.z << ")";
    Engine::Log::Info("(RegionalZombieSpawner) Final Spawn Point:" + point.str() + ", tries:" + std::to_string(tries),
                      this);
    Engine::Log::Info("RegionalZombieSpawner template: " + chosen, this);
    Netcode::NetworkIdentity* identity = Netcode::InstantiateNetworked(chosen, candidate, Engine::Quaternion::identity());
    if (!identity) {
        Engine::Log::Error("RegionalZombieSpawner.SpawnZombie(): cannot make \"" + chosen + "\"", this);
        return nullptr;
    }
    Netcode::NetworkSystem::Of(sceneObject().peer()).server().Spawn(&identity->sceneObject());
    return &identity->sceneObject();
}

}  // namespace Korvane
