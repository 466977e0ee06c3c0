/*
 * Hands out player objects on the server, either to every connection in turn at successive spawn
 * points or to one connection at a given position. Both routes meet in Place, which instantiates
 * the template, moves the body aside if asked, and lets GivePlayer attach it to the connection.
 * The spawn point order starts at random and then goes round the list.
 */
#include "game/net/GameScenePlayerSpawner.h"

#include <random>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/RandomSeed.h"
#include "engine/core/SceneObject.h"
#include "game/net/KeshNetworkManager.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/PlayerPlacement.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using Engine::Log;
using Netcode::NetworkSystem;

namespace {
// Kept in the peer's statics, so the sequence carries on between calls instead of being reseeded
// each time.
struct SpawnerRandom {
    std::mt19937 engine{Engine::NewRandomSeed()};
};

// Instantiates the new player and makes it `conn`'s, replacing (and destroying) any old one.
void GivePlayer(Netcode::NetworkConnectionToClient& conn, Netcode::NetworkIdentity* created) {
    auto& server = NetworkSystem::Current().server();
    // When instantiation fails the connection keeps its old player, because nothing has been
    // replaced or destroyed yet.
    if (created == nullptr) return;
    // The old identity is taken before the replacement, and destroyed only after the connection
    // has its new player.
    if (auto* old = conn.identity.get()) {
        server.ReplacePlayerForConnection(conn, &created->sceneObject(), false);
        server.Destroy(&old->sceneObject());
    } else {
        server.AddPlayerForConnection(conn, &created->sceneObject());
    }
}
}  // namespace

int GameScenePlayerSpawner::SetSpawnPlayerForThisScene(const std::string& playerTemplate,
                                                       const std::vector<Engine::Transform*>& spawnPositions) {
    if (!Netcode::ServerActiveOrWarn("GameScenePlayerSpawner.SetSpawnPlayerForThisScene")) return 0;
    // An empty list must stop here: the distribution's upper bound would be -1 and the modulo
    // below would divide by zero.
    if (spawnPositions.empty()) {
        Log::Error("GameScenePlayerSpawner.SetSpawnPlayerForThisScene(): no spawn positions");
        return 0;
    }
    auto& random = Engine::Peer::Current().Statics<SpawnerRandom>().engine;
    int count = static_cast<int>(spawnPositions.size());
    int index = std::uniform_int_distribution<int>(0, count - 1)(random);

    auto* manager = KeshNetworkManager::Singleton();
    // Outside host mode nobody is replaced and the manager's template stays as it was; the caller
    // just gets the random index.
    if (manager == nullptr || manager->mode() != Netcode::NetworkMode::Host) return index;
    manager->playerTemplate = playerTemplate;

    // A copy: replacing players does not change the table, but be safe against a disconnect meanwhile.
    std::vector<int> ids;
    for (auto& [id, conn] : NetworkSystem::Current().server().connections()) ids.push_back(id);
    for (int id : ids) {
        auto* conn = NetworkSystem::Current().server().FindConnection(id);
        if (conn == nullptr) continue;
        // Advances before use, and only for a connection that still exists. With 3 points and a
        // start of 2, four players get points 0, 1, 2 and 0, the fourth being placed beside the
        // first.
        index = (index + 1) % count;
        Place(*conn, playerTemplate, spawnPositions[static_cast<size_t>(index)]->position(), true);
    }
    return index;
}

void GameScenePlayerSpawner::ReplacePlayer(Netcode::NetworkConnectionToClient& conn, const std::string& playerTemplate,
                                           const Engine::Vector3& position) {
    if (!Netcode::ServerActiveOrWarn("GameScenePlayerSpawner.ReplacePlayer")) return;
    Place(conn, playerTemplate, position, false);
}

void GameScenePlayerSpawner::Place(Netcode::NetworkConnectionToClient& conn, const std::string& playerTemplate,
                                   const Engine::Vector3& position, bool apart) {
    Log::Info(conn.identity ? "TestSceneServer.ReplacePlayer() => ReplacePlayerForConnection"
                            : "TestSceneServer.ReplacePlayer() => AddPlayerForConnection");
    auto* created = Netcode::InstantiateNetworked(playerTemplate, position, Engine::Quaternion::identity());
    // More players than spawn points: the later ones on a point stand beside it. Lobby players have no body.
    if (created && apart && created->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>())
        created->transform().SetPosition(Tessary::PlayerPlacement::Beside(position, &created->sceneObject()));
    // Comes after the move, so the body already stands at its final position when the connection
    // receives it.
    GivePlayer(conn, created);
}

}  // namespace Korvane
