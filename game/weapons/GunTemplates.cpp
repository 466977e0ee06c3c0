#include "game/weapons/GunTemplates.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "game/player/EquipmentDatabase.h"
#include "game/weapons/Gun.h"
#include "game/weapons/ItemIcons.h"
#include "game/weapons/ShotEffects.h"
#include "game/weapons/WeaponModels.h"

namespace Korvane::Tessary {

using Engine::SceneObject;
using Engine::Vector3;

namespace {

// Where the first-person model sits in front of the camera (right, down, forward).
constexpr Vector3 ViewOffset{0.2f, -0.2f, 0.35f};

void SetLayerTree(SceneObject& root, int layer) {
    if (layer < 0) return;
    root.SetLayer(layer);
    for (Engine::Transform* child : root.transform().children()) SetLayerTree(child->sceneObject(), layer);
}

SceneObject* BuildThirdPerson(const std::string& id) {
    SceneObject* root = SceneObject::Create("Gun_TP");
    auto* tp = root->AddComponent<BaseGun_TP>();
    WeaponModel model = BuildWeaponModel(id, &root->transform());
    SceneObject* tracer = SceneObject::Create("Tracer", model.muzzle);
    auto* tracerComponent = tracer->AddComponent<BaseGunBulletTracer_TP>();
    tracerComponent->bulletTracer = ShotEffectParts::AddTracerEmitter(*tracer);
    tp->bulletTracer = tracerComponent;
    tp->muzzleFlash.push_back(ShotEffectParts::AddMuzzleSparks(*SceneObject::Create("MuzzleFlash", model.muzzle)));
    return root;
}

SceneObject* BuildFirstPerson(const WeaponDatabase::EquipmentConfig& config, const nlohmann::json& parameters,
                              const std::string& thirdPerson) {
    SceneObject* root = SceneObject::Create(config.ID);
    auto* gun = root->AddComponent<Gun>();
    std::vector<std::string> errors;
    gun->ApplySettings(GunSettings::FromJson(parameters, errors));
    for (const std::string& e : errors) Engine::Log::Error("Gun " + config.ID + ": " + e);
    gun->Icon = ItemIcons::IconFor(config.ID);
    gun->ThirdPersonTemplate = thirdPerson;

    SceneObject* visual = SceneObject::Create("FirstPersonVisual", &root->transform());
    visual->transform().SetLocalPosition(ViewOffset);
    WeaponModel model = BuildWeaponModel(config.ID, &visual->transform());
    gun->FirstPersonVisualRoot = visual;
    gun->firstPersonMuzzleFlash = ShotEffectParts::AddFirstPersonFlash(model.muzzle->sceneObject());
    SceneObject* tracer = SceneObject::Create("Tracer", model.muzzle);
    auto* tracerComponent = tracer->AddComponent<BaseGunBulletTracer_FP>();
    tracerComponent->bulletTracer = ShotEffectParts::AddTracerEmitter(*tracer);
    gun->bulletTracer = tracerComponent;
    SetLayerTree(*root, Engine::LayerMask::NameToLayer("FirstPersonWeapon"));
    return root;
}

}  // namespace

int RegisterGunTemplates() {
    auto database = WeaponDatabase::EquipmentDatabase::Default();
    auto& registry = Engine::Peer::Current().resources();
    int registered = 0;
    for (const auto& config : database->equipments) {
        const std::string& path = config.Main.GetPath();
        if (path.empty() || registry.pathToTemplate.count(path) || !config.Parameters.contains("Gun")) continue;
        const std::string thirdPerson = "Gun_TP:" + config.ID;
        Engine::Templates::Register(thirdPerson, [id = config.ID] { return BuildThirdPerson(id); });
        Engine::Templates::Register(
            "Gun:" + config.ID,
            [config, thirdPerson] { return BuildFirstPerson(config, config.Parameters["Gun"], thirdPerson); }, path);
        ++registered;
    }
    return registered;
}

}  // namespace Korvane::Tessary
