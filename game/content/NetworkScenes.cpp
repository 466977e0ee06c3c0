/*
 * Registers the player templates and the scene builders for the menu and the test map, so that
 * loading a scene by name creates its objects in code. The menu builder sets up the network
 * manager with its authenticator and LAN discovery, the list of deathmatch maps and the music,
 * then adds as much interface as the setup asks for. RegisterNetworkContent must run while the
 * target peer is the current one, because the scenes go into Peer::Current().
 */
#include "game/content/NetworkScenes.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Peer.h"
#include "engine/math/Mathf.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "game/content/DeathMatchMap.h"
#include "game/content/MenuScreens.h"
#include "game/util/MapArea.h"
#include "game/content/NetPlayer.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/MenuMainPage.h"
#include "game/net/ModeMapManager.h"
#include "game/util/GameSounds.h"
#include "game/util/MapAsset.h"
#include "game/weapons/ShootingRange.h"
#include "game/weapons/ShotEffects.h"
#include "netcode/EnetTransport.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkStartPosition.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Content {

using Engine::SceneObject;
using Engine::Vector3;

namespace {


void BuildMenu(const NetworkSetup& setup) {
    auto* managerObject = SceneObject::Create("NetworkManager");
    auto* authenticator = managerObject->AddComponent<Authenticators::BasicAuthenticator_CheckVersion>();
    authenticator->versionCode = setup.versionCode;
    authenticator->password = setup.password;
    auto* discovery = managerObject->AddComponent<KeshNetworkDiscovery>();
    discovery->settings = setup.discovery;
    auto* manager = managerObject->AddComponent<KeshNetworkManager>();
    // Adding the components can leave the object marked for destruction. Such an object gets no
    // transport and no wiring, and the check before the menu player template below skips it too;
    // the rest of the scene is still built.
    if (!managerObject->destroyPending()) {
        manager->transport = setup.makeTransport ? setup.makeTransport() : std::make_unique<Netcode::EnetTransport>();
        manager->port = setup.port;
        manager->playerTemplate = kLobbyPlayerTemplate;
        manager->startPlayersApart = true;
        manager->authenticator = authenticator;
        manager->networkDiscovery = discovery;
        discovery->networkManager = manager;
        // Discovery borrows the transport that the manager owns. Code that replaces the manager's
        // transport must set this pointer again, as UseTransport does for the room pages.
        discovery->transport = manager->transport.get();
    }

    auto* catalogue = SceneObject::Create("ModeMapManager")->AddComponent<ModeMapManager>();
    catalogue->DeathMatchMaps.push_back({"Test Map", "TestMapPreview", kTestMapScene});
    catalogue->DeathMatchMaps.push_back({"Shooting Range", "ShootingRangePreview", Tessary::ShootingRange::SceneName});

    auto* music = SceneObject::Create("MenuMusic")->AddComponent<Engine::AudioSource>();
    music->clip = Sounds::Get(Sounds::MenuMusic);
    music->loop = true;
    music->volume = 0.55f;
    music->Play();

    if (setup.menu == NetworkSetup::MenuContent::Screens) {
        RoomTransports transports;
        // The factory is captured by copy because the room pages keep this callback after
        // BuildMenu has returned. Each call makes a new transport.
        transports.lan = [make = setup.makeTransport]() -> std::unique_ptr<Netcode::Transport> {
            return make ? make() : std::make_unique<Netcode::EnetTransport>();
        };
        // Overrides kLobbyPlayerTemplate, set above for the menus without room screens.
        if (!managerObject->destroyPending()) manager->playerTemplate = kMenuPlayerTemplate;
        BuildMenuScreens(transports);
        return;
    }
    auto* loading = SceneObject::Create("LoadingScreen")->AddComponent<UI::LoadingScreenManager>();
    auto* loadingRoot = SceneObject::Create("LoadingScreenRoot", &loading->transform());
    loadingRoot->SetActive(false);
    loading->root = loadingRoot;

    SceneObject::Create("MainPage")->AddComponent<UI::MenuMainPage>();
    if (setup.menu == NetworkSetup::MenuContent::Startup) BuildMenuStartup();
}

// The deathmatch map: its arena from the map's asset, and the mode object with the asset's spawn points
// (assets/maps/TestMap.json) as its respawn points.
void BuildTestMap() {
    const auto map = BuildMapFromAsset(kTestMapScene);
    // Without a map asset the mode object is still built, but with an empty list of respawn
    // points.
    BuildDeathMatchMode(map ? map->spawnPoints : std::vector<MapPoint>{});
    SceneObject::Create("ParticlePool")->AddComponent<Korvane::ParticlePool>();
}

}  // namespace

void RegisterNetworkContent(NetworkSetup setup) {
    for (const char* name : {kNetPlayerTemplate, kLobbyPlayerTemplate}) {
        // Captures the pointer by value, since the loop variable is gone when the template is
        // built; the names themselves are constants that outlive it.
        Engine::Templates::Register(name, [name] {
            auto* o = SceneObject::Create(name);
            o->SetTag("Player");
            o->AddComponent<Netcode::NetworkIdentity>();
            o->AddComponent<NetPlayer>();
            o->AddComponent<Netcode::NetworkTransform>();
            return o;
        });
    }
    RegisterMenuPlayerTemplate();
    auto& scenes = Engine::Peer::Current().Scenes();
    // The builder holds its own copy of the setup, because it runs when the scene loads, after
    // this function has returned.
    scenes.Register(kMenuScene, [setup] { BuildMenu(setup); });
    scenes.Register(kTestMapScene, BuildTestMap);
}

}  // namespace Korvane::Content
