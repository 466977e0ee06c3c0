#include "game/content/NetworkScenes.h"

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/content/MenuScreens.h"
#include "game/content/NetPlayer.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/MenuMainPage.h"
#include "game/net/ModeMapManager.h"
#include "netcode/EnetTransport.h"
#include "netcode/NetworkIdentity.h"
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

SceneObject* Box(const std::string& name, Vector3 position, Vector3 scale) {
    auto* o = SceneObject::Create(name);
    o->transform().SetPosition(position);
    o->transform().SetLocalScale(scale);
    return o;
}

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
        manager->authenticator = authenticator;
        manager->networkDiscovery = discovery;
        discovery->networkManager = manager;
        discovery->transport = manager->transport.get();
    }

    auto* catalogue = SceneObject::Create("ModeMapManager")->AddComponent<ModeMapManager>();
    catalogue->DeathMatchMaps.push_back({"Test Map", "TestMapPreview", kTestMapScene});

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

// A box you can see and stand on, sized by its scale.
SceneObject* Solid(const std::string& name, Vector3 position, Vector3 scale, Engine::Color color) {
    auto* o = Box(name, position, scale);
    o->AddComponent<Engine::BoxCollider>();
    o->AddComponent<Engine::MeshRenderer>(Engine::MeshBuilder::Shared(Engine::MeshBuilder::Primitive::Box),
                                          Engine::Material::Create(color));
    return o;
}

void BuildTestMap() {
    auto* sun = SceneObject::Create("Sun");
    sun->transform().SetRotation(Engine::Quaternion::Euler(50, 30, 0));
    sun->AddComponent<Engine::Light>();
    const Engine::Color floor{0.42f, 0.45f, 0.38f, 1}, wall{0.62f, 0.58f, 0.5f, 1};
    Solid("Floor", {0, -0.5f, 0}, {40, 1, 40}, floor);
    Solid("Wall North", {0, 2, 20}, {40, 4, 1}, wall);
    Solid("Wall South", {0, 2, -20}, {40, 4, 1}, wall);
    Solid("Wall East", {20, 2, 0}, {1, 4, 40}, wall);
    Solid("Wall West", {-20, 2, 0}, {1, 4, 40}, wall);
    auto* mode = SceneObject::Create("GameMode")->AddComponent<TestMapMode>();
    const Vector3 points[] = {{-15, 0, -15}, {15, 0, -15}, {15, 0, 15}, {-15, 0, 15}};
    for (size_t i = 0; i < std::size(points); ++i)
        mode->spawnPoints.push_back(&Box("SpawnPoint" + std::to_string(i), points[i], {1, 1, 1})->transform());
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
