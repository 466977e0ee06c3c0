#include "game/content/SinglePlayer.h"

#include <memory>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/net/KeshNetworkManager.h"
#include "game/weapons/ShootingRange.h"
#include "netcode/MemoryTransport.h"

namespace Korvane::Tessary {

namespace {

struct SinglePlayerState {
    std::unique_ptr<Netcode::MemoryNetwork> network;
    std::string map;
};

// Starts the host once the menu scene has made the network manager, then changes to the map.
class SinglePlayerDriver final : public Engine::Component {
public:
    void Update() override {
        auto* manager = KeshNetworkManager::Singleton();
        if (!manager) return;
        const std::string& map = sceneObject().peer().Statics<SinglePlayerState>().map;
        if (step_ == 0) {
            manager->BradcastOnLAN = false;
            step_ = manager->StartHost() ? 1 : 3;
        } else if (step_ == 1) {
            if (map != Content::kMenuScene) manager->ServerChangeScene(map);
            step_ = 2;
        }
    }

private:
    int step_ = 0;
};

}  // namespace

bool SinglePlayer::Start(const std::string& map, std::string& error) {
    Engine::Peer& peer = Engine::Peer::Current();
    auto& state = peer.Statics<SinglePlayerState>();
    state.map = map.empty() ? ShootingRange::SceneName : map;
    state.network = std::make_unique<Netcode::MemoryNetwork>([&peer] { return peer.time().unscaledTime; });

    Content::NetworkSetup setup;
    setup.makeTransport = [network = state.network.get()] { return network->CreateTransport("single-player"); };
    Content::RegisterNetworkContent(setup);
    Content::RegisterGameContent();
    if (!peer.Scenes().HasScene(state.map)) {
        error = "no scene named \"" + state.map + "\"";
        return false;
    }

    peer.Scenes().LoadScene(Content::kMenuScene);
    Engine::SceneObject* driver = Engine::SceneObject::Create("SinglePlayer");
    driver->AddComponent<SinglePlayerDriver>();
    Engine::DontDestroyOnLoad(driver);
    return true;
}

}  // namespace Korvane::Tessary
