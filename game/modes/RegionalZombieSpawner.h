#pragma once
// Places zombies on the server: near a shuffled scene location out of every nearby player's sight, when
// any player is near the spawner at all.
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/RandomSeed.h"
#include "engine/math/Vector.h"
#include "game/util/FisherYatesShuffle.h"

namespace Korvane::Engine {
class Collider;
class SceneObject;
class Transform;
}  // namespace Korvane::Engine

namespace Korvane {

class RegionalZombieSpawner : public Engine::Component {
public:
    float PlayerDetectRadius = 20;          // metres
    int PlayersInRangeOverlapseMask = ~0;   // layers of player bodies
    std::array<Engine::Collider*, 32> playersCollidersInRange{};
    int numOfPlayersInRange = 0;
    std::vector<Engine::Transform*> Locations;  // at least one
    std::unique_ptr<Utilities::FisherYatesShuffle<Engine::Transform*>> SpawnPositionRandomizer;
    int CanPlayerSeeLineCastMask = ~0;  // layers that block a player's view
    std::string normalZombieTemplate;
    float spawnRadiusFromSpawnLocations = 2;  // metres of horizontal scatter

    // Server side. An empty template means the normal one. The spawned object, or null when no player is
    // in range or the template cannot be made.
    Engine::SceneObject* SpawnZombie(const std::string& zombieTemplate = {});

    // Tries of the last spawn (logged, and read by tests).
    int lastTries() const { return lastTries_; }

private:
    bool HiddenFromPlayers(Engine::Vector3 candidate) const;
    std::mt19937 random_{Engine::NewRandomSeed()};
    int lastTries_ = 0;
};

}  // namespace Korvane
