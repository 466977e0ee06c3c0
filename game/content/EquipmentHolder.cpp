#include "game/content/EquipmentHolder.h"

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "game/player/EquipmentDatabase.h"

namespace Korvane::Tessary {

void EquipmentHolder::Initialize(Engine::SceneObject& owner) {
    player = &owner;
    // Hidden until held.
    gameObject().SetActive(false);
}

void EquipmentHolder::Hold() {
    IsHeld = true;
    gameObject().SetActive(true);
}

void EquipmentHolder::UnHold() {
    IsHeld = false;
    gameObject().SetActive(false);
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
            [id = config.ID] {
                Engine::SceneObject* root = Engine::SceneObject::Create(id);
                root->AddComponent<EquipmentHolder>();
                return root;
            },
            path);
        ++registered;
    }
    return registered;
}

}  // namespace Korvane::Tessary
