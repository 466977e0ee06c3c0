#include "game/weapons/GunTemplates.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "game/player/EquipmentDatabase.h"
#include "game/util/GameSounds.h"
#include "game/weapons/AudioEffectAnimEvent.h"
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

// The shot by the gun's class (pistol, rifle, sniper, shotgun), the reload by how it loads, the bolt for
// bolt actions, and the clicks every gun shares.
void AssignSounds(Gun& gun, const WeaponDatabase::EquipmentConfig& config, const nlohmann::json& parameters) {
    const std::string damage = parameters.value("damageType", "");
    std::string_view shot = Sounds::RifleShot;
    if (config.Parameters.contains("ShotGun")) shot = Sounds::ShotgunShot;
    else if (damage == "Eagle") shot = Sounds::PistolShot;
    else if (damage == "SVD" || damage == "k98") shot = Sounds::SniperShot;
    gun.FireSoundEffect = Sounds::Get(shot);
    const bool oneByOne = parameters.value("reloadType", "") == "InsertOneByOne";
    gun.ReloadSoundEffect = oneByOne ? nullptr : Sounds::Get(Sounds::ReloadMagazine);
    gun.ShellSoundEffect = oneByOne ? Sounds::Get(Sounds::ReloadShell) : nullptr;
    gun.BoltSoundEffect = parameters.value("fireType", "") == "boltAction" ? Sounds::Get(Sounds::Bolt) : nullptr;
    gun.EmptySoundEffect = Sounds::Get(Sounds::Empty);
    gun.HitSoundEffect = Sounds::Get(Sounds::HitTick);
    gun.HeadshotSoundEffect = Sounds::Get(Sounds::HeadshotTick);
}

SceneObject* BuildFirstPerson(const WeaponDatabase::EquipmentConfig& config, const nlohmann::json& parameters,
                              const std::string& thirdPerson) {
    SceneObject* root = SceneObject::Create(config.ID);
    auto* gun = root->AddComponent<Gun>();
    std::vector<std::string> errors;
    gun->ApplySettings(GunSettings::FromJson(parameters, errors));
    AssignSounds(*gun, config, parameters);
    // The steps a reload or bolt animation names by index.
    root->AddComponent<AudioEffectAnimEvent>()->audioEffect = {
        Sounds::Get(Sounds::ReloadMagazine), Sounds::Get(Sounds::ReloadShell), Sounds::Get(Sounds::Bolt),
        Sounds::Get(Sounds::Empty)};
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
