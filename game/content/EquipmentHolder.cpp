/*
 * Shows an equipment's model in front of the camera while it is held, and registers a template of
 * such an object for catalogue entries. The factories build the object when asked, Initialize
 * decides whether this player sees it, and Hold and UnHold then switch it on and off.
 */
#include "game/content/EquipmentHolder.h"

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/render/Model.h"
#include "game/content/GameLayers.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/EquipmentDatabase.h"
#include "game/weapons/WeaponModels.h"

namespace Korvane::Tessary {

const Engine::Vector3 EquipmentHolder::ViewOffset{0.22f, -0.2f, 0.42f};

void EquipmentHolder::Initialize(Engine::SceneObject& owner) {
    player = &owner;
    // Only the local player sees the first-person model; a player without a network role (a preview)
    // counts as local.
    auto* networkPlayer = owner.GetComponent<BaseNetworkPlayer>();
    // Decided once here and kept for every later Hold, so Initialize must come before the first
    // one.
    _showsFirstPerson = !networkPlayer || !networkPlayer->netIdentity() || networkPlayer->ShowFirstPersonVisualEffect();
    // Hidden until held.
    sceneObject().SetActive(false);
}

void EquipmentHolder::Hold() {
    // Set even for a player who doesn't see the model, so IsHeld tells the state and not the
    // visibility.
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
        // A path that already has a template keeps it, so an entry's own template must be
        // registered before this runs.
        if (path.empty() || registry.pathToTemplate.count(path)) continue;
        const std::string name = "EquipmentHolder:" + config.ID;
        // The factory can run long after this loop has ended, so it captures the ID by value and
        // not the config.
        Engine::Templates::Register(
            name,
            [id = config.ID] {
                Engine::SceneObject* root = Engine::SceneObject::Create(id);
                root->SetLayer(GameLayers::FirstPersonWeapon);
                root->AddComponent<EquipmentHolder>();
                Engine::SceneObject* view = Engine::SceneObject::Create("Model", &root->transform());
                view->SetLayer(GameLayers::FirstPersonWeapon);
                view->transform().SetLocalPosition(EquipmentHolder::ViewOffset);
                auto models = Engine::Model::LoadAsset(std::string(EquipmentModelFile));
                // An entry without a model still gives a working holder, with nothing to see.
                if (models && models->Find(id) >= 0) {
                    Engine::SceneObject* body = models->Instantiate(models->Find(id), &view->transform());
                    body->SetLayer(GameLayers::FirstPersonWeapon);
                }
                return root;
            },
            path);
        ++registered;
    }
    return registered;
}

}  // namespace Korvane::Tessary
