/*
 * Gives the connections present when a test scene starts a player from this scene's template,
 * replacing a player they already have, and does nothing unless this peer is the host. The manager
 * is given the same template first.
 */
#include "game/net/TestSceneServer.h"

#include "engine/core/Log.h"
#include "game/net/KeshNetworkManager.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

void TestSceneServer::Start() {
    auto* manager = KeshNetworkManager::Singleton();
    if (manager == nullptr || manager->mode() != Netcode::NetworkMode::Host) return;
    manager->playerTemplate = playerTemplate;
    auto& server = Netcode::NetworkSystem::Current().server();
    // The ids are copied and looked up again one by one, so the connection map may change while
    // players are swapped.
    std::vector<int> ids;
    for (auto& [id, conn] : server.connections()) ids.push_back(id);
    for (int id : ids) {
        auto* conn = server.FindConnection(id);
        if (conn == nullptr) continue;
        auto* old = conn->identity.get();
        Engine::Log::Info(old ? "TestSceneServer.ReplacePlayer() => ReplacePlayerForConnection"
                              : "TestSceneServer.ReplacePlayer() => AddPlayerForConnection");
        auto* created = Netcode::InstantiateNetworkedAtOwnPose(playerTemplate);
        if (created == nullptr) continue;
        if (old) {
            // The connection receives its new player before the old one is destroyed, so it is not
            // left without one in between.
            server.ReplacePlayerForConnection(*conn, &created->sceneObject(), false);
            server.Destroy(&old->sceneObject());
        } else {
            server.AddPlayerForConnection(*conn, &created->sceneObject());
        }
    }
}

}  // namespace Korvane
