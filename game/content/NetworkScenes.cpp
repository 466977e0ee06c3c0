#include "game/content/NetworkScenes.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "game/content/MenuScreens.h"
#include "game/util/MapArea.h"
#include "game/content/NetPlayer.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/MenuMainPage.h"
#include "game/net/ModeMapManager.h"
#include "game/util/GameSounds.h"
#include "game/util/MapAsset.h"
#include "netcode/EnetTransport.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkStartPosition.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Content {

using Engine::SceneObject;
using Engine::Vector3;

namespace {

// The test map's mode object: on the host it gives every connection a player at the spawn points.
class TestMapMode final : public Engine::Component {
public:
    std::vector<Engine::Transform*> spawnPoints;
    void Start() override {
        if (Netcode::NetworkSystem::Of(sceneObject().peer()).server().active())
            GameScenePlayerSpawner::SetSpawnPlayerForThisScene(kNetPlayerTemplate, spawnPoints);
    }
};

void BuildMenu(const NetworkSetup& setup) {
    auto* managerObject = SceneObject::Create("NetworkManager");
    auto* authenticator = managerObject->AddComponent<Authenticators::BasicAuthenticator_CheckVersion>();
    authenticator->versionCode = setup.versionCode;
    authenticator->password = setup.password;
    auto* discovery = managerObject->AddComponent<KeshNetworkDiscovery>();
    discovery->settings = setup.discovery;
    auto* manager = managerObject->AddComponent<KeshNetworkManager>();
    if (!managerObject->destroyPending()) {
        manager->transport = setup.makeTransport ? setup.makeTransport() : std::make_unique<Netcode::EnetTransport>();
        manager->port = setup.port;
        manager->playerTemplate = kLobbyPlayerTemplate;
        manager->startPlayersApart = true;
        manager->authenticator = authenticator;
        manager->networkDiscovery = discovery;
        discovery->networkManager = manager;
        discovery->transport = manager->transport.get();
    }

    auto* catalogue = SceneObject::Create("ModeMapManager")->AddComponent<ModeMapManager>();
    catalogue->DeathMatchMaps.push_back({"Test Map", "TestMapPreview", kTestMapScene});

    auto* music = SceneObject::Create("MenuMusic")->AddComponent<Engine::AudioSource>();
    music->clip = Sounds::Get(Sounds::MenuMusic);
    music->loop = true;
    music->volume = 0.55f;
    music->Play();

    if (setup.menu == NetworkSetup::MenuContent::Screens) {
        BuildMenuScreens();
        return;
    }
    auto* loading = SceneObject::Create("LoadingScreen")->AddComponent<UI::LoadingScreenManager>();
    auto* loadingRoot = SceneObject::Create("LoadingScreenRoot", &loading->transform());
    loadingRoot->SetActive(false);
    loading->root = loadingRoot;

    SceneObject::Create("MainPage")->AddComponent<UI::MenuMainPage>();
    if (setup.menu == NetworkSetup::MenuContent::Startup) BuildMenuStartup();
}

// The deathmatch map: its arena from the map's asset, and its spawn points (assets/maps/TestMap.json) as
// objects "SpawnPoint<n>" that the mode object hands to the spawner.
void BuildTestMap() {
    const auto map = BuildMapFromAsset(kTestMapScene);
    auto* mode = SceneObject::Create("GameMode")->AddComponent<TestMapMode>();
    if (!map) return;
    for (size_t i = 0; i < map->spawnPoints.size(); ++i) {
        auto* point = SceneObject::Create("SpawnPoint" + std::to_string(i));
        point->transform().SetPosition(map->spawnPoints[i].position);
        point->transform().SetRotation(map->spawnPoints[i].rotation());
        // Players joining later start there too, not all at the origin.
        point->AddComponent<Netcode::NetworkStartPosition>();
        mode->spawnPoints.push_back(&point->transform());
    }
}

}  // namespace

void RegisterNetworkContent(NetworkSetup setup) {
    for (const char* name : {kNetPlayerTemplate, kLobbyPlayerTemplate}) {
        Engine::Templates::Register(name, [name] {
            auto* o = SceneObject::Create(name);
            o->SetTag("Player");
            o->AddComponent<Netcode::NetworkIdentity>();
            o->AddComponent<NetPlayer>();
            o->AddComponent<Netcode::NetworkTransform>();
            return o;
        });
    }
    auto& scenes = Engine::Peer::Current().Scenes();
    scenes.Register(kMenuScene, [setup] { BuildMenu(setup); });
    scenes.Register(kTestMapScene, BuildTestMap);
}

}  // namespace Korvane::Content
