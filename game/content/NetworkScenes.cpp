#include "game/content/NetworkScenes.h"

#include <cmath>

#include "engine/core/Peer.h"
#include "engine/math/Mathf.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/content/DeathMatchMap.h"
#include "game/content/MenuScreens.h"
#include "game/content/NetPlayer.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "game/net/LoadingScreenManager.h"
#include "game/net/MenuMainPage.h"
#include "game/net/ModeMapManager.h"
#include "game/weapons/ShotEffects.h"
#include "netcode/EnetTransport.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Content {

using Engine::SceneObject;
using Engine::Vector3;

namespace {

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

// The test map: a walled arena with a raised platform in the middle (ramps east and west, low parapets on
// top), pillars and crates as cover, long open lanes along the walls and short ones round the centre.
void BuildTestMap() {
    auto* sun = SceneObject::Create("Sun");
    sun->transform().SetRotation(Engine::Quaternion::Euler(50, 30, 0));
    sun->AddComponent<Engine::Light>();
    const Engine::Color floor{0.42f, 0.45f, 0.38f, 1}, wall{0.62f, 0.58f, 0.5f, 1}, stone{0.5f, 0.5f, 0.52f, 1},
        crate{0.45f, 0.34f, 0.22f, 1}, ramp{0.55f, 0.5f, 0.42f, 1};
    Solid("Floor", {0, -0.5f, 0}, {50, 1, 50}, floor);
    Solid("Wall North", {0, 2.5f, 25}, {50, 5, 1}, wall);
    Solid("Wall South", {0, 2.5f, -25}, {50, 5, 1}, wall);
    Solid("Wall East", {25, 2.5f, 0}, {1, 5, 50}, wall);
    Solid("Wall West", {-25, 2.5f, 0}, {1, 5, 50}, wall);

    // The upper level: 3 units up, reached by a ramp on each side.
    Solid("Platform", {0, 1.5f, 0}, {14, 3, 10}, stone);
    const float slope = std::atan2(3.f, 6.f) * Engine::Mathf::Rad2Deg;
    for (float side : {-1.f, 1.f}) {
        auto* r = Solid(side < 0 ? "Ramp West" : "Ramp East", {side * 9.9f, 1.32f, 0}, {6.9f, 0.4f, 4}, ramp);
        r->transform().SetRotation(Engine::Quaternion::Euler(0, 0, -side * slope));
        for (float z : {-1.f, 1.f})
            Solid("Parapet", {side * 4.5f, 3.5f, z * 4.8f}, {5, 1, 0.4f}, wall);
    }
    for (Vector3 p : {Vector3{-8, 2, -8}, Vector3{8, 2, 8}, Vector3{8, 2, -8}, Vector3{-8, 2, 8}})
        Solid("Pillar", p, {1.5f, 4, 1.5f}, stone);
    for (Vector3 p : {Vector3{-14, 0.6f, -8}, Vector3{14, 0.6f, 8}, Vector3{-6, 0.6f, -14}, Vector3{6, 0.6f, 14},
                      Vector3{-16, 0.6f, 12}, Vector3{16, 0.6f, -12}})
        Solid("Crate", p, {2.4f, 1.2f, 1.2f}, crate);
    for (float z : {-14.f, 14.f}) Solid("Low Wall", {0, 0.7f, z}, {8, 1.4f, 0.6f}, wall);

    BuildDeathMatchMode(LoadRespawnPoints(kTestMapScene));
    SceneObject::Create("ParticlePool")->AddComponent<Korvane::ParticlePool>();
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
