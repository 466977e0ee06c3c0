#include "game/content/EquipmentHolder.h"

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/content/GameLayers.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/EquipmentDatabase.h"

namespace Korvane::Tessary {

namespace {

using Engine::Color;
using Engine::MeshPart;
using Engine::Quaternion;
using Engine::Vector3;

enum class HolderModel { Rifle, Pistol, Grenade, Radio };

HolderModel ModelOf(const WeaponDatabase::EquipmentConfig& config) {
    const auto& p = config.Parameters;
    if (p.contains("Grenade")) return HolderModel::Grenade;
    if (p.contains("Airstrike")) return HolderModel::Radio;
    const auto gun = p.contains("Gun") ? p["Gun"] : nlohmann::json::object();
    return gun.value("damageType", "") == "Eagle" ? HolderModel::Pistol : HolderModel::Rifle;
}

// Blocky models in the holder's frame (+Z forward), placed low and to the right of the view.
std::shared_ptr<Engine::Mesh> BuildModel(HolderModel model) {
    const Color metal{0.18f, 0.18f, 0.2f, 1}, wood{0.45f, 0.28f, 0.14f, 1}, olive{0.3f, 0.36f, 0.2f, 1};
    const Engine::Mesh box = Engine::MeshBuilder::Box();
    const Engine::Mesh ball = Engine::MeshBuilder::Sphere(0.5f, 12, 6);
    std::vector<MeshPart> parts;
    auto add = [&](const Engine::Mesh& mesh, Vector3 at, Vector3 size, Color color) {
        parts.push_back({&mesh, at, Quaternion::identity(), size, color});
    };
    switch (model) {
        case HolderModel::Rifle:
            add(box, {0, 0, 0.1f}, {0.07f, 0.1f, 0.5f}, metal);       // receiver
            add(box, {0, 0.01f, 0.5f}, {0.03f, 0.03f, 0.35f}, metal); // barrel
            add(box, {0, -0.02f, -0.28f}, {0.06f, 0.1f, 0.26f}, wood); // stock
            add(box, {0, -0.12f, 0.15f}, {0.05f, 0.16f, 0.07f}, metal); // magazine
            break;
        case HolderModel::Pistol:
            add(box, {0, 0, 0.08f}, {0.05f, 0.07f, 0.24f}, metal);
            add(box, {0, -0.08f, -0.02f}, {0.045f, 0.13f, 0.06f}, wood);
            break;
        case HolderModel::Grenade:
            add(ball, {0, 0, 0.05f}, {0.09f, 0.11f, 0.09f}, olive);
            add(box, {0, 0.07f, 0.05f}, {0.03f, 0.04f, 0.03f}, metal);
            break;
        case HolderModel::Radio:
            add(box, {0, 0, 0.05f}, {0.1f, 0.16f, 0.05f}, olive);
            add(box, {0.03f, 0.13f, 0.05f}, {0.01f, 0.12f, 0.01f}, metal);  // antenna
            break;
    }
    return std::make_shared<Engine::Mesh>(Engine::MeshBuilder::Merge(parts));
}

struct HolderAssets {
    std::shared_ptr<Engine::Mesh> models[4];
    std::shared_ptr<Engine::Material> material;
};

}  // namespace

const Engine::Vector3 EquipmentHolder::ViewOffset{0.22f, -0.2f, 0.42f};

void EquipmentHolder::Initialize(Engine::SceneObject& owner) {
    player = &owner;
    // Only the local player sees the first-person model; a player without a network role (a preview)
    // counts as local.
    auto* networkPlayer = owner.GetComponent<BaseNetworkPlayer>();
    _showsFirstPerson = !networkPlayer || !networkPlayer->netIdentity() || networkPlayer->ShowFirstPersonVisualEffect();
    // Hidden until held.
    sceneObject().SetActive(false);
}

void EquipmentHolder::Hold() {
    IsHeld = true;
    sceneObject().SetActive(_showsFirstPerson);
}

void EquipmentHolder::UnHold() {
    IsHeld = false;
    sceneObject().SetActive(false);
}

int RegisterEquipmentHolderTemplates() {
    auto database = WeaponDatabase::EquipmentDatabase::Default();
    auto& registry = Engine::Peer::Current().resources();
    int registered = 0;
    for (const auto& config : database->equipments) {
        const std::string& path = config.Main.GetPath();
        if (path.empty() || registry.pathToTemplate.count(path)) continue;
        const std::string name = "EquipmentHolder:" + config.ID;
        Engine::Templates::Register(
            name,
            [id = config.ID, model = ModelOf(config)] {
                auto& assets = Engine::Peer::Current().Statics<HolderAssets>();
                auto& mesh = assets.models[static_cast<int>(model)];
                if (!mesh) mesh = BuildModel(model);
                if (!assets.material) assets.material = Engine::Material::Create(Color::white());
                Engine::SceneObject* root = Engine::SceneObject::Create(id);
                root->SetLayer(GameLayers::FirstPersonWeapon);
                root->AddComponent<EquipmentHolder>();
                Engine::SceneObject* view = Engine::SceneObject::Create("Model", &root->transform());
                view->SetLayer(GameLayers::FirstPersonWeapon);
                view->transform().SetLocalPosition(EquipmentHolder::ViewOffset);
                view->AddComponent<Engine::MeshRenderer>(mesh, assets.material);
                return root;
            },
            path);
        ++registered;
    }
    return registered;
}

}  // namespace Korvane::Tessary
