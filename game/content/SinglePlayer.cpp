#include "game/content/SinglePlayer.h"

#include <memory>

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/NetworkScenes.h"
#include "game/content/PlayerTemplate.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/MatchHud.h"
#include "game/net/KeshNetworkManager.h"
#include "game/weapons/GunTemplates.h"
#include "game/weapons/ShootingRange.h"
#include "netcode/MemoryTransport.h"

namespace Korvane::Tessary {

namespace {

struct SinglePlayerState {
    std::unique_ptr<Netcode::MemoryNetwork> network;
    std::string map;
};

// Gives the map's plain boxes (floor and walls, sized by their scale) a surface and a collider, and adds
// the light, the game controller and the HUD a player needs.
void DressMap() {
    Engine::Peer& peer = Engine::Peer::Current();
    auto box = std::make_shared<Engine::Mesh>(Engine::MeshBuilder::Box());
    auto floor = Engine::Material::Create({0.42f, 0.45f, 0.38f, 1});
    auto wall = Engine::Material::Create({0.62f, 0.58f, 0.5f, 1});
    for (Engine::SceneObject* object : peer.scene().RootObjects()) {
        const std::string& name = object->name();
        const bool isFloor = name == "Floor", isWall = name.rfind("Wall", 0) == 0;
        if (!isFloor && !isWall) continue;
        if (!object->GetComponent<Engine::Collider>()) object->AddComponent<Engine::BoxCollider>();
        if (!object->GetComponent<Engine::MeshRenderer>())
            object->AddComponent<Engine::MeshRenderer>(box, isFloor ? floor : wall);
    }
    peer.Statics<Engine::RenderSettings>().ambientLight = {0.45f, 0.47f, 0.52f, 1};
    // Maps that bring their own light or HUD (the shooting range) keep them.
    if (!peer.scene().FindObjectOfType<Engine::Light>()) {
        Engine::SceneObject* sun = Engine::SceneObject::Create("Sun");
        sun->transform().SetRotation(Engine::Quaternion::Euler(50, 30, 0));
        sun->AddComponent<Engine::Light>();
    }
    PlayerTemplate::BuildGameController();
    if (!peer.scene().FindObjectOfType<CrosshairController>()) BuildMatchHud();
}

// Starts the host once the menu scene has made the network manager, then changes to the map.
class SinglePlayerDriver final : public Engine::Component {
public:
    void Update() override {
        auto* manager = KeshNetworkManager::Singleton();
        if (!manager) return;
        const std::string& map = gameObject().peer().Statics<SinglePlayerState>().map;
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
    ShootingRange::Register(Content::kNetPlayerTemplate);  // registers the gun templates too, which the equipment holders need first
    if (!peer.Scenes().HasScene(state.map)) {
        error = "no scene named \"" + state.map + "\"";
        return false;
    }
    RegisterEquipmentHolderTemplates();
    // The maps' players are the full networked player.
    PlayerTemplate::Register();
    Engine::Templates::Register(Content::kNetPlayerTemplate, &PlayerTemplate::Build);
    peer.Scenes().sceneLoaded.Add([](const std::string& name) {
        if (name != Content::kMenuScene) DressMap();
    });
    Engine::InputSystem::Install(peer);

    peer.Scenes().LoadScene(Content::kMenuScene);
    Engine::SceneObject* driver = Engine::SceneObject::Create("SinglePlayer");
    driver->AddComponent<SinglePlayerDriver>();
    Engine::DontDestroyOnLoad(driver);
    return true;
}

}  // namespace Korvane::Tessary
