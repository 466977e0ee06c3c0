#pragma once
// Makes a scene's player template the template of every connection: connected players get a fresh player
// object at successive spawn points (beside a point where another player's body already stands), later
// joiners get it through the manager's usual path.
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/math/Vector.h"

namespace Korvane::Netcode {
class NetworkConnectionToClient;
}

namespace Korvane {

class GameScenePlayerSpawner {
public:
    // Server only. Returns the spawn point index used for the last replaced player, or the random start
    // index when nothing was replaced; 0 when the server is not active. `spawnPositions` is not empty.
    static int SetSpawnPlayerForThisScene(const std::string& playerTemplate,
                                          const std::vector<Engine::Transform*>& spawnPositions);
    // Server only. Gives `conn` a new player object made from `playerTemplate` at `position`.
    static void ReplacePlayer(Netcode::NetworkConnectionToClient& conn, const std::string& playerTemplate,
                              const Engine::Vector3& position);

private:
    // `apart`: a player body goes beside `position` when another body stands there.
    static void Place(Netcode::NetworkConnectionToClient& conn, const std::string& playerTemplate,
                      const Engine::Vector3& position, bool apart);
};

}  // namespace Korvane
