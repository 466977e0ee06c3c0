/*
 * Assembles the scene objects of each catalogue gun in code and registers the builders as
 * templates. RegisterGunTemplates walks the catalogue and stores two factories per gun, a
 * third-person one found by name and a first-person one that also has the resource path; nothing
 * is built until a factory runs. The first-person builder parses the row into settings first,
 * because the animator controller is made from them, then stacks the view nodes, wires the
 * components to the Gun and sets the render layer last.
 */
#include "game/weapons/GunTemplates.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/PlayerPhysicsLayers.h"
#include "game/util/SceneUtilities.h"
#include "game/weapons/AnimationEventRelays.h"
#include "game/weapons/FPSAimer.h"
#include "game/weapons/FirstPersonArms.h"
#include "game/weapons/GenericFPSAnimationsManager.h"
#include "game/util/GameSounds.h"
#include "game/weapons/AudioEffectAnimEvent.h"
#include "game/weapons/Gun.h"
#include "game/weapons/ItemIcons.h"
#include "game/weapons/ShotEffects.h"
#include "game/weapons/ShotGun.h"
#include "game/weapons/WeaponModels.h"
#include "game/weapons/WeaponMoveMent.h"

namespace Korvane::Tessary {

using Engine::SceneObject;
using Engine::Vector3;

namespace {

// Where the first-person model sits in front of the camera (right, down, forward).
constexpr Vector3 ViewOffset{0.2f, -0.2f, 0.35f};
// How far in front of the eye the sight's rear sits when aimed, units.
constexpr float IronSightEyeRelief = 0.2f;
// Shorter than for iron sights, which brings the lens close enough to the eye to fill more of the
// view.
constexpr float ScopeEyeRelief = 0.07f;
// Fields of view while aiming, degrees: through iron sights (the world camera), and the scope's lens.
constexpr float IronSightField = 50.f;
// Given to the scope's aimer as its aim field; the magnified picture uses the much narrower
// ScopeLensField on a camera of its own.
constexpr float ScopedWorldField = 40.f;
constexpr float ScopeLensField = 9.f;
constexpr int ScopeTextureSize = 512;  // pixels a side

// The lens of a scoped gun, at the scope's rear: a black surround, the scope camera's picture on a square
// and a thin cross over it. The scope camera lives on the lens, so it renders only while the lens shows.
SceneObject* BuildScopeLens(Engine::Transform* parent, Vector3 at) {
    SceneObject* lens = SceneObject::Create("Len", parent);
    lens->transform().SetLocalPosition(at + Vector3{0, 0, 0.004f});
    // Turns the plane's upward normal to -Z, back towards the eye, as +Z is forward here.
    const Engine::Quaternion facingEye = Engine::Quaternion::Euler(-90, 0, 0);
    auto quad = [&](const char* name, Vector3 position, Engine::Vector2 size, std::shared_ptr<Engine::Material> material) {
        SceneObject* o = SceneObject::Create(name, &lens->transform());
        o->transform().SetLocalPosition(position);
        o->transform().SetLocalRotation(facingEye);
        // The plane mesh is taken to be ten units a side, so a 0.05 square needs a scale of 0.005.
        // The height goes into z because the plane lies flat until the rotation stands it up.
        o->transform().SetLocalScale({size.x / 10, 1, size.y / 10});
        o->AddComponent<Engine::MeshRenderer>(Engine::MeshBuilder::Shared(Engine::MeshBuilder::Primitive::Plane), material);
    };
    // One texture is shared by the camera, which draws into it, and the View material, which shows
    // it.
    auto picture = std::make_shared<Engine::RenderTexture>(ScopeTextureSize, ScopeTextureSize);
    auto view = Engine::Material::Create(Engine::Color::white(), false);
    view->mainTexture = picture;
    view->fog = false;
    auto black = Engine::Material::Create({0.02f, 0.02f, 0.02f, 1}, false);
    // Depth order from the eye is cross, picture, surround. The small gaps in z keep the quads
    // from lying in the same plane and flickering through each other.
    quad("Surround", {0, 0, 0.002f}, {1.f, 1.f}, black);
    quad("View", {0, 0, 0}, {0.05f, 0.05f}, view);
    quad("CrossH", {0, 0, -0.0005f}, {0.05f, 0.0004f}, black);
    quad("CrossV", {0, 0, -0.0005f}, {0.0004f, 0.05f}, black);

    auto* camera = SceneObject::Create("ScopeCamera", &lens->transform())->AddComponent<Engine::Camera>();
    camera->targetTexture = picture;
    camera->fieldOfView = ScopeLensField;
    camera->nearClipPlane = 0.3f;
    camera->depth = -10;  // before the cameras that draw the lens
    // BuildFirstPerson later puts the lens itself on the FirstPersonWeapon layer, so leaving that
    // layer out also keeps this camera from drawing the quad that shows its own target texture.
    camera->cullingMask = Utilities::LayerUtilities::EveryLayerBut({"LocalPlayerCharacter", "FirstPersonWeapon"});
    lens->SetActive(false);
    return lens;
}

// Tracer and flash are made as children of the model's muzzle, so they follow it wherever the gun
// is carried.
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
    // The "ShotGun" key is tested first and wins over any damage type; a row that matches nothing
    // keeps the rifle shot.
    if (config.Parameters.contains("ShotGun")) shot = Sounds::ShotgunShot;
    else if (damage == "Eagle") shot = Sounds::PistolShot;
    else if (damage == "SVD" || damage == "k98") shot = Sounds::SniperShot;
    gun.FireSoundEffect = Sounds::Get(shot);
    // Read from the raw row, not the parsed settings. A missing reloadType gives an empty string
    // and so the magazine sound, in line with the ReplaceMag default. Exactly one of the reload
    // and shell sounds is requested; the other is null.
    const bool oneByOne = parameters.value("reloadType", "") == "InsertOneByOne";
    gun.ReloadSoundEffect = oneByOne ? nullptr : Sounds::Get(Sounds::ReloadMagazine);
    gun.ShellSoundEffect = oneByOne ? Sounds::Get(Sounds::ReloadShell) : nullptr;
    gun.BoltSoundEffect = parameters.value("fireType", "") == "boltAction" ? Sounds::Get(Sounds::Bolt) : nullptr;
    gun.EmptySoundEffect = Sounds::Get(Sounds::Empty);
    gun.HitSoundEffect = Sounds::Get(Sounds::HitTick);
    gun.HeadshotSoundEffect = Sounds::Get(Sounds::HeadshotTick);
}

SceneObject* BuildFirstPerson(const WeaponDatabase::EquipmentConfig& config, const nlohmann::json& parameters,
                              const std::string& thirdPerson, bool shotgun) {
    SceneObject* root = SceneObject::Create(config.ID);
    // Either way the result is held as a Gun pointer, so the rest of the function treats both
    // kinds alike.
    Gun* gun = shotgun ? root->AddComponent<ShotGun>() : root->AddComponent<Gun>();
    std::vector<std::string> errors;
    gun->ApplySettings(GunSettings::FromJson(parameters, errors, shotgun ? GunSettings::ShotGunDefaults() : GunSettings{}));
    gun->raycastMask = PlayerPhysicsLayers::ShotRayMask;
    AssignSounds(*gun, config, parameters);
    // By now each refused value has already fallen back to its default, so an error is only logged
    // and the gun is still built.
    for (const std::string& e : errors) Engine::Log::Error("Gun " + config.ID + ": " + e);
    gun->Icon = ItemIcons::IconFor(config.ID);
    // Must be the name under which RegisterGunTemplates registers the third-person template.
    gun->ThirdPersonTemplate = thirdPerson;

    // FirstPersonVisual → Sway (WeaponMoveMent) → Sight (the aimer's target) → Arms (animator) → the model.
    SceneObject* visual = SceneObject::Create("FirstPersonVisual", &root->transform());
    visual->transform().SetLocalPosition(ViewOffset);
    SceneObject* sway = SceneObject::Create("Sway", &visual->transform());
    SceneObject* sight = SceneObject::Create("Sight", &sway->transform());
    WeaponModel model = BuildWeaponModel(config.ID, &sight->transform());
    FirstPersonArms arms = BuildFirstPersonArms(&sight->transform(), model);
    gun->FirstPersonVisualRoot = visual;

    const GunSettings& rules = gun->settings();
    // Built from the gun's applied settings, so ApplySettings has to come before this point.
    auto* animator = arms.root->AddComponent<Engine::Animator>(
        FirstPersonArmsRig::Controller(rules.reloadType, rules.fireType, rules.ReloadTime));
    // The animator, the animations manager, the movement and the aimer all leave this function
    // disabled; the Gun receives a pointer to each.
    animator->SetEnabled(false);
    gun->gunAnimator = animator;
    auto* insert = arms.root->AddComponent<AnimEvent_OnInsertOneBullet>();
    // The event component sits with the animator on the arms, while the Gun is on the root, so the
    // handler has to be named.
    insert->EventHandler = root;
    // The steps the reload and bolt animations name by index, played from the player's source.
    arms.root->AddComponent<AudioEffectAnimEvent>()->audioEffect = {
        // Index 0 is the magazine, 1 the shell, 2 the bolt and 3 the empty click. Append new
        // sounds at the end, or the indices used by the animations shift.
        Sounds::Get(Sounds::ReloadMagazine), Sounds::Get(Sounds::ReloadShell), Sounds::Get(Sounds::Bolt),
        Sounds::Get(Sounds::Empty)};
    arms.root->AddComponent<M4ShotgunAnimEvent>()->shell = {arms.shell};

    auto* animations = root->AddComponent<GenericFPSAnimationsManager>();
    animations->GenericFPSAnimator = animator;
    animations->SetEnabled(false);
    // Sway is a node of its own above Sight, so the movement and the aimer each have their own
    // transform and do not overwrite one another.
    auto* movement = sway->AddComponent<WeaponMoveMent>();
    movement->SetEnabled(false);
    gun->genericFPSAnimationsManager = animations;
    gun->weaponMovement = movement;

    // Aimed, the sight's rear sits on the camera's axis a little in front of the eye.
    const float relief = model.scoped ? ScopeEyeRelief : IronSightEyeRelief;
    // Solves ViewOffset + aimPos + model.sight = {0, 0, relief}. For an iron sight at {0, 0.1,
    // -0.05} this gives {-0.2, 0.1, -0.1}, and the three add up to {0, 0, 0.2}: on the axis, 0.2
    // ahead of the eye.
    const Vector3 aimPos = Vector3{0, 0, relief} - ViewOffset - model.sight;
    FPSAimer* aimer = nullptr;
    if (model.scoped) {
        auto* scope = sight->AddComponent<FPSAimer_Scope>();
        // The lens hangs from Sight, not from the weapon model, so it stays visible when the model
        // in the list below is hidden.
        scope->Len = BuildScopeLens(&sight->transform(), model.sight);
        scope->ObjectsToHideWhileLenActive = {model.root, arms.arms};
        scope->SetAimField(ScopedWorldField);
        aimer = scope;
    } else {
        aimer = sight->AddComponent<FPSAimer>();
        aimer->SetAimField(IronSightField);
    }
    aimer->Target = &sight->transform();
    aimer->aimPos = aimPos;
    aimer->SetEnabled(false);
    gun->aimer = aimer;

    gun->firstPersonMuzzleFlash = ShotEffectParts::AddFirstPersonFlash(model.muzzle->sceneObject());
    SceneObject* tracer = SceneObject::Create("Tracer", model.muzzle);
    auto* tracerComponent = tracer->AddComponent<BaseGunBulletTracer_FP>();
    tracerComponent->bulletTracer = ShotEffectParts::AddTracerEmitter(*tracer);
    gun->bulletTracer = tracerComponent;
    // Has to stay last: it reaches the children that exist at this moment, and a part added
    // afterwards would keep its own layer.
    Utilities::LayerUtilities::SetLayerIncludingAllChildren(root->transform(), Engine::LayerMask::NameToLayer("FirstPersonWeapon"));
    return root;
}

}  // namespace

int RegisterGunTemplates() {
    auto database = WeaponDatabase::EquipmentDatabase::Default();
    auto& registry = Engine::Peer::Current().resources();
    int registered = 0;
    for (const auto& config : database->equipments) {
        const std::string& path = config.Main.GetPath();
        const bool shotgun = config.Parameters.contains("ShotGun");
        // Skips entries without a path, paths that already have a template, and items that are not
        // guns.
        if (path.empty() || registry.pathToTemplate.count(path) || !(shotgun || config.Parameters.contains("Gun"))) continue;
        const std::string thirdPerson = "Gun_TP:" + config.ID;
        // Registered without a path, so it is reached by name through the gun's
        // ThirdPersonTemplate.
        Engine::Templates::Register(thirdPerson, [id = config.ID] { return BuildThirdPerson(id); });
        // The factory runs after this loop has moved on, so it captures copies of the row, the
        // name and the flag instead of references.
        Engine::Templates::Register(
            "Gun:" + config.ID,
            [config, thirdPerson, shotgun] {
                // Indexing const JSON requires the key to exist; the check at the top of the loop
                // guarantees it. A row with both keys is built as a shotgun.
                return BuildFirstPerson(config, config.Parameters[shotgun ? "ShotGun" : "Gun"], thirdPerson, shotgun);
            },
            path);
        ++registered;
    }
    return registered;
}

}  // namespace Korvane::Tessary
