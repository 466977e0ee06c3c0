#include "game/content/GameContent.h"

#include <memory>
#include <string>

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
#include "game/weapons/ShootingRange.h"

namespace Korvane::Content {

using Korvane::BuildMatchHud;
using Korvane::CrosshairController;
using Tessary::PlayerTemplate;

namespace {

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

}  // namespace

void RegisterGameContent() {
    Engine::Peer& peer = Engine::Peer::Current();
    // The range registers the gun templates, which the equipment holders need first.
    Tessary::ShootingRange::Register(kNetPlayerTemplate);
    Tessary::RegisterEquipmentHolderTemplates();
    // The maps' players are the full networked player.
    PlayerTemplate::Register();
    Engine::Templates::Register(kNetPlayerTemplate, &PlayerTemplate::Build);
    peer.Scenes().sceneLoaded.Add([](const std::string& name) {
        if (name != kMenuScene) DressMap();
    });
    Engine::InputSystem::Install(peer);
}

}  // namespace Korvane::Content
