/*
 * Runs a solo game as a normal network host whose transport lives in memory. One entry point
 * registers the content and loads the menu scene first, the other reuses a menu that is already
 * loaded. Both store the map and the memory network in the peer's statics, then create a driver
 * object. On later updates the driver waits for the network manager, starts the host and moves it
 * to the stored map.
 */
#include "game/content/SinglePlayer.h"

#include <cctype>
#include <memory>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/ModeMapManager.h"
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
    // Steps: 0 waits to host, 1 changes scene on a later update than the one that started the
    // host, 2 is done, and 3 means the host failed to start, after which nothing is retried.
    void Update() override {
        auto* manager = KeshNetworkManager::Singleton();
        if (!manager) return;
        const std::string& map = sceneObject().peer().Statics<SinglePlayerState>().map;
        if (step_ == 0) {
            manager->BradcastOnLAN = false;
            step_ = manager->StartHost() ? 1 : 3;
        } else if (step_ == 1) {
            // The menu is already the loaded scene, so asking for it as the map needs no change.
            if (map != Content::kMenuScene) manager->ServerChangeScene(map);
            step_ = 2;
        }
    }

private:
    int step_ = 0;
};

// "ShootingRange" -> "Shooting Range".
std::string MapTitle(const std::string& scene) {
    std::string title;
    for (char c : scene) {
        // The cast matters because isupper is undefined for negative char values. Each capital
        // after the first character gets a space, so "ABCMap" becomes "A B C Map".
        if (std::isupper(static_cast<unsigned char>(c)) && !title.empty()) title += ' ';
        title += c;
    }
    return title;
}

void StartDriver() {
    Engine::SceneObject* driver = Engine::SceneObject::Create("SinglePlayer");
    driver->AddComponent<SinglePlayerDriver>();
    // The driver must outlive scene loads, or it could vanish before it has started the host.
    Engine::DontDestroyOnLoad(driver);
}

}  // namespace

bool SinglePlayer::Start(const std::string& map, std::string& error, bool signIn) {
    Engine::Peer& peer = Engine::Peer::Current();
    auto& state = peer.Statics<SinglePlayerState>();
    state.map = map.empty() ? ShootingRange::SceneName : map;
    state.network = std::make_unique<Netcode::MemoryNetwork>([&peer] { return peer.time().unscaledTime; });

    Content::NetworkSetup setup;
    setup.makeTransport = [network = state.network.get()] { return network->CreateTransport("single-player"); };
    if (signIn) setup.menu = Content::NetworkSetup::MenuContent::Startup;
    Content::RegisterNetworkContent(setup);
    Content::RegisterGameContent();
    // Checked after the content is registered, so a false return leaves the registrations and the
    // stored map in place.
    if (!peer.Scenes().HasScene(state.map)) {
        error = "no scene named \"" + state.map + "\"";
        return false;
    }

    peer.Scenes().LoadScene(Content::kMenuScene);
    StartDriver();
    return true;
}

// All checks come before the first change, so a false return leaves the stored state and the
// manager's transport as they were.
bool SinglePlayer::StartFromMenu(const std::string& map, std::string& error) {
    Engine::Peer& peer = Engine::Peer::Current();
    auto& state = peer.Statics<SinglePlayerState>();
    const std::string scene = map.empty() ? ShootingRange::SceneName : map;
    if (!peer.Scenes().HasScene(scene)) {
        error = "no scene named \"" + scene + "\"";
        return false;
    }
    auto* manager = KeshNetworkManager::Singleton();
    if (!manager) {
        error = "the menu has no network manager";
        return false;
    }
    if (manager->mode() != Netcode::NetworkMode::Offline) {
        error = "a game is already running";
        return false;
    }
    state.map = scene;
    state.network = std::make_unique<Netcode::MemoryNetwork>([&peer] { return peer.time().unscaledTime; });
    manager->transport = state.network->CreateTransport("single-player");
    // Discovery keeps a plain pointer to the manager's transport, so it has to be pointed at the
    // new one.
    if (manager->networkDiscovery) manager->networkDiscovery->transport = manager->transport.get();
    if (auto* loading = UI::LoadingScreenManager::singleton()) {
        const MapInfo* info = ModeMapManager::Singleton() ? ModeMapManager::Singleton()->GetMapInfo(scene) : nullptr;
        loading->Open(info ? info->MapName : MapTitle(scene), "Single player",
                      UI::LoadingScreenManager::PictureNamed(info ? info->MapImage : scene + "Preview"));
    }
    StartDriver();
    return true;
}

}  // namespace Korvane::Tessary
