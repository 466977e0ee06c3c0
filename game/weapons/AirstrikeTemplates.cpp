/*
 * Turns the airstrikes of the equipment database into templates that can be instantiated by name
 * or path. RegisterAirstrikeTemplates reads an equipment's Parameters into an AirstrikeRow through
 * Values, then registers three builders: the map view, the missile and the held item. The builders
 * capture copies of the row, so the JSON is checked once at registration and not at each
 * instantiation. The held item knows the other two by their template names, which Airstrike uses
 * later. Missiles share their mesh, materials and sound through Assets, so a current peer is
 * needed both when registering and when building.
 */
#include "game/weapons/AirstrikeTemplates.h"

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Widgets.h"
#include "game/player/EquipmentDatabase.h"
#include "game/util/SceneUtilities.h"
#include "game/weapons/Airstrike.h"
#include "game/weapons/AirstrikeMissleInstance.h"
#include "game/util/GameSounds.h"
#include "game/weapons/FirstPersonArms.h"
#include "game/weapons/GenericFPSAnimationsManager.h"
#include "game/weapons/ItemIcons.h"
#include "game/weapons/WeaponModels.h"
#include "game/weapons/WeaponMoveMent.h"

namespace Korvane {

using Engine::Color;
using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;
using nlohmann::json;

namespace {

constexpr Vector3 ViewOffset{0.22f, -0.22f, 0.4f};  // the radio in front of the camera (right, down, forward)
// The view spans 60 units from top to bottom; on a 16:9 screen that makes about 107 units across.
constexpr float MapHalfHeight = 30;                 // units of ground from the view's centre to its top edge

// Reads numbers of one parameter object, logging each bad one and keeping the default.
class Values {
public:
    // Copies one section of the parameters. If it is absent or not an object, values_ stays empty,
    // so the reads find nothing and the defaults stand without a log line. The contains test comes
    // first because a const json must not be indexed with a missing key.
    Values(const json& row, const char* object, std::string item) : item_(std::move(item)), object_(object) {
        if (row.contains(object) && row[object].is_object()) values_ = row[object];
    }
    // A missing key is silent, while a bad value is logged and leaves out untouched: a radius of
    // 250, above the limit of 100, keeps the default 8. The tests are made on the double, before
    // it is narrowed to float.
    void Number(const char* key, float& out, float min, float max) {
        const auto it = values_.find(key);
        if (it == values_.end()) return;
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < min || it->get<double>() > max) {
            Bad(key, "a number in [" + std::to_string(min) + ", " + std::to_string(max) + "]");
            return;
        }
        out = it->get<float>();
    }
    void Integer(const char* key, int& out, int min, int max) {
        const auto it = values_.find(key);
        if (it == values_.end()) return;
        // A value written as 2.0 is refused, since JSON parses it as a floating-point number. The
        // range is tested as long long, because 4294967297 narrowed to a 32-bit int would become 1
        // and pass.
        if (!it->is_number_integer() || it->get<long long>() < min || it->get<long long>() > max) {
            Bad(key, "a whole number in [" + std::to_string(min) + ", " + std::to_string(max) + "]");
            return;
        }
        out = it->get<int>();
    }
    // Takes the whole list or nothing, so one bad entry cannot leave a shortened volley. An empty
    // array is valid and gives a strike without missiles.
    void Offsets(const char* key, std::vector<Vector3>& out, std::size_t maxCount) {
        const auto it = values_.find(key);
        if (it == values_.end()) return;
        std::vector<Vector3> read;
        // A list that is too long is not read at all, and a bad triple ends the loop early. In
        // both cases read comes out shorter than the array: 33 entries against a limit of 32
        // compare 0 with 33 below and are logged.
        if (it->is_array() && it->size() <= maxCount)
            for (const json& v : *it) {
                if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) break;
                read.push_back({v[0].get<float>(), v[1].get<float>(), v[2].get<float>()});
            }
        if (!it->is_array() || read.size() != it->size()) {
            Bad(key, "at most " + std::to_string(maxCount) + " triples of numbers");
            return;
        }
        out = std::move(read);
    }
    void Kind(const char* key, Tessary::DamageType& out) {
        const auto it = values_.find(key);
        if (it == values_.end()) return;
        if (it->is_string())
            if (auto t = Tessary::DamageTypeFromName(it->get<std::string>())) {
                out = *t;
                return;
            }
        // Reached both by values that are not strings and by names DamageTypeFromName does not
        // know.
        Bad(key, "a damage type name");
    }

private:
    // Names the item, section and key, so the entry can be found in the data. Number's limits pass
    // through std::to_string and print with six decimals, such as [0.000000, 10.000000].
    void Bad(const char* key, const std::string& expected) {
        Engine::Log::Error("Airstrike " + item_ + ": \"" + object_ + "." + key + "\" must be " + expected);
    }
    std::string item_;
    std::string object_;
    json values_ = json::object();
};

// Holds the defaults that ReadRow overwrites. They match the initial values in the components,
// except the offsets: here they start with one missile at the launch point, whereas Airstrike's
// own list starts empty.
struct AirstrikeRow {
    int FullMissleCount = 1;
    std::vector<Vector3> LauchMissleOffsets{{0, 0, 0}};
    float PrepareTime = 0.5f;
    float AirStrikeCamHeight = 100;
    Tessary::DamageType damageType = Tessary::DamageType::Airstrike;
    float InitialSpeed = 30, DestroyTime = 5, radius = 8, Damage = 120;
};

// Each section is named after the component that receives its values. The config's ID is passed
// along for the error messages.
AirstrikeRow ReadRow(const Tessary::WeaponDatabase::EquipmentConfig& config) {
    AirstrikeRow r;
    Values item(config.Parameters, "Airstrike", config.ID);
    // Zero is allowed: the item can then be held, but its view does not open.
    item.Integer("FullMissleCount", r.FullMissleCount, 0, 16);
    item.Offsets("LauchMissleOffsets", r.LauchMissleOffsets, 32);
    Values view(config.Parameters, "AirstrikeInstance", config.ID);
    view.Number("PrepareTime", r.PrepareTime, 0, 10);
    view.Number("AirStrikeCamHeight", r.AirStrikeCamHeight, 10, 1000);
    Values missle(config.Parameters, "AirstrikeMissleInstance", config.ID);
    missle.Kind("damageType", r.damageType);
    missle.Number("InitialSpeed", r.InitialSpeed, 0, 1000);
    missle.Number("DestroyTime", r.DestroyTime, 0, 60);
    missle.Number("radius", r.radius, 0.1f, 100);
    missle.Number("Damage", r.Damage, 0, 100000);
    return r;
}

// Meshes, materials and sounds shared by every airstrike of a peer.
struct AirstrikeAssets {
    std::shared_ptr<Engine::Mesh> missle;
    std::shared_ptr<Engine::Material> plain, flame;
    std::shared_ptr<Engine::AudioClip> blast;
};

AirstrikeAssets& Assets() {
    auto& a = Engine::Peer::Current().Statics<AirstrikeAssets>();
    // The plain material doubles as the mark that everything here has been built, so later calls
    // on the same peer return at once.
    if (a.plain) return a;
    const Engine::Mesh box = Engine::MeshBuilder::Box();
    const Engine::Mesh tube = Engine::MeshBuilder::Cylinder(0.5f, 2, 12);
    const Engine::Mesh ball = Engine::MeshBuilder::Sphere(0.5f, 12, 6);
    const Color black{0.08f, 0.08f, 0.09f, 1};
    const Color hull{0.55f, 0.57f, 0.52f, 1}, stripe{0.75f, 0.2f, 0.12f, 1};
    // Nose down (-Y), fins up.
    std::vector<Engine::MeshPart> missle = {
        {&tube, {0, 0, 0}, Quaternion::identity(), {0.34f, 0.7f, 0.34f}, hull},
        {&ball, {0, -0.7f, 0}, Quaternion::identity(), {0.34f, 0.6f, 0.34f}, hull},
        {&tube, {0, -0.35f, 0}, Quaternion::identity(), {0.36f, 0.06f, 0.36f}, stripe},
        {&box, {0, 0.65f, 0}, Quaternion::identity(), {0.8f, 0.35f, 0.04f}, black},
        {&box, {0, 0.65f, 0}, Quaternion::identity(), {0.04f, 0.35f, 0.8f}, black},
    };
    // The parts point at the local meshes above, so they have to be merged before this function
    // returns. One merged mesh lets a single renderer draw the missile.
    a.missle = std::make_shared<Engine::Mesh>(Engine::MeshBuilder::Merge(missle));
    // White, because the colours are given in the mesh parts.
    a.plain = Engine::Material::Create(Color::white());
    a.flame = Engine::Material::Create({1, 0.6f, 0.25f, 1}, false);
    // Additive blending makes overlapping particles brighten one another.
    a.flame->blend = Engine::BlendMode::Additive;
    a.blast = Sounds::Get(Sounds::MissileExplosion);
    return a;
}

// Builds root, FirstPersonVisual, Sway, and below that the radio with the arms holding it. The
// logic sits on the root, so Airstrike can switch the whole item on and off through its own
// object.
SceneObject* BuildHeldItem(const Tessary::WeaponDatabase::EquipmentConfig& config, const AirstrikeRow& row,
                           const std::string& view, const std::string& missle) {
    SceneObject* root = SceneObject::Create(config.ID);
    auto* item = root->AddComponent<Airstrike>();
    item->Icon = Tessary::ItemIcons::IconFor(config.ID);
    item->FullMissleCount = row.FullMissleCount;
    item->LauchMissleOffsets = row.LauchMissleOffsets;
    // Just the names are stored; Airstrike instantiates the view in Initialize and the missiles at
    // launch.
    item->AirstrikeViewTemplate = view;
    item->missleTemplate = missle;

    SceneObject* visual = SceneObject::Create("FirstPersonVisual", &root->transform());
    visual->transform().SetLocalPosition(ViewOffset);
    // A separate object for the movement component: what it writes to its own transform leaves
    // ViewOffset on the parent intact.
    SceneObject* sway = SceneObject::Create("Sway", &visual->transform());
    WeaponModel radio = BuildWeaponModel(config.ID, &sway->transform());
    FirstPersonArms arms = BuildFirstPersonArms(&sway->transform(), radio);
    auto* animator = arms.root->AddComponent<Engine::Animator>(
        FirstPersonArmsRig::Controller(Tessary::ReloadType::ReplaceMag, Tessary::FireType::continues, 1));
    auto* animations = root->AddComponent<GenericFPSAnimationsManager>();
    animations->GenericFPSAnimator = animator;
    // Stays off, like the movement below, until Airstrike::Initialize has supplied the player's
    // controller and targets. On peers that do not control the player neither is switched on
    // there.
    animations->SetEnabled(false);
    auto* movement = sway->AddComponent<WeaponMoveMent>();
    movement->SetEnabled(false);
    item->genericFPSAnimationsManager = animations;
    item->weaponMovement = movement;
    // Comes last, because the call reaches only the children that exist by then. The map camera
    // leaves this layer out of its mask.
    Utilities::LayerUtilities::SetLayerIncludingAllChildren(root->transform(), Engine::LayerMask::NameToLayer("FirstPersonWeapon"));
    return root;
}

// Camera and AirstrikeInstance share the root, so dragging the camera also moves the launch point
// that LaunchAirstrike reads.
SceneObject* BuildMapView(const AirstrikeRow& row) {
    SceneObject* root = SceneObject::Create("AirstrikeView");
    root->transform().SetPosition({0, row.AirStrikeCamHeight, 0});
    auto* camera = root->AddComponent<Engine::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = MapHalfHeight;
    camera->nearClipPlane = 1;
    // Reaches 50 units below world height 0: a camera at 100 gets a far plane of 150, which covers
    // ground down to -50.
    camera->farClipPlane = row.AirStrikeCamHeight + 50;
    camera->depth = 1;
    // Leaves the local player's body and first-person weapon out of the map picture.
    camera->cullingMask = Utilities::LayerUtilities::EveryLayerBut({"LocalPlayerCharacter", "FirstPersonWeapon"});
    camera->backgroundColor = {0.1f, 0.12f, 0.14f, 1};
    camera->fog = false;  // the ground is a hundred units below
    auto* view = root->AddComponent<AirstrikeInstance>();
    view->airstrikeCamera = camera;
    view->PrepareTime = row.PrepareTime;
    view->AirStrikeCamHeight = row.AirStrikeCamHeight;

    using namespace Engine::Ui;
    // Canvases draw from the scene's root; the view shows and hides it with itself.
    Canvas* canvas = CreateCanvas("AirstrikeUI", 20);
    auto* ui = canvas->sceneObject().GetComponent<RectTransform>();
    // Handing the canvas to the view is what ties their lifetimes: the view's OnDestroy destroys
    // it.
    view->ui = &canvas->sceneObject();
    Image* mark = CreateImage(ui, "Target", {140, 140}, {1, 0.3f, 0.2f, 0.9f});
    mark->shape = ImageShape::Ring;
    mark->ringThickness = 6;
    // The mark does not take pointer hits, so it cannot cover other controls.
    mark->raycastTarget = false;
    Image* dot = CreateImage(ui, "TargetCentre", {14, 14}, {1, 0.3f, 0.2f, 0.9f});
    dot->shape = ImageShape::Ring;
    // Half the 14-unit size, so the ring closes into a filled dot.
    dot->ringThickness = 7;
    dot->raycastTarget = false;
    Text* hint = CreateText(ui, "Drag the map to choose the target", Theme::FontSize, {900, 70});
    hint->rectTransform().Place({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -40}, {900, 70});
    Button* launch = CreateButton(ui, "LAUNCH", {360, 120});
    // Above the third slot's icon and counter, which count the strikes left while the map is open.
    launch->sceneObject().GetComponent<RectTransform>()->Place({1, 0}, {1, 0}, {1, 0}, {-80, 220}, {360, 120});
    // The lambda holds a plain pointer to the view. The button lies in the canvas that the view
    // destroys along with itself, so the two go together.
    launch->onClick.Add([view] { view->LaunchAirstrike(); });
    view->launchButton = launch;
    // Starts hidden and is shown by AirstrikeInstance::OnEnable.
    canvas->sceneObject().SetActive(false);
    return root;
}

// Body, collider and script sit on the root, model and explosion on children. The model can
// therefore be listed in InstanceRenderers on its own, apart from the explosion.
SceneObject* BuildMissle(const AirstrikeRow& row) {
    AirstrikeAssets& assets = Assets();
    SceneObject* root = SceneObject::Create("AirstrikeMissle");
    auto* body = root->AddComponent<Engine::Rigidbody>();
    body->SetMass(20);
    root->AddComponent<Engine::SphereCollider>()->SetRadius(0.35f);
    auto* missle = root->AddComponent<AirstrikeMissleInstance>();
    missle->damageType = row.damageType;
    missle->InitialSpeed = row.InitialSpeed;
    missle->DestroyTime = row.DestroyTime;
    missle->radius = row.radius;
    missle->Damage = row.Damage;
    SceneObject* model = SceneObject::Create("Model", &root->transform());
    model->AddComponent<Engine::MeshRenderer>(assets.missle, assets.plain);
    missle->InstanceRenderers = {model};

    SceneObject* blast = SceneObject::Create("Explosion", &root->transform());
    blast->transform().SetLocalRotation(Quaternion::Euler(-90, 0, 0));  // the cone opens upwards
    auto* fire = blast->AddComponent<Engine::ParticleSystem>();
    // With no automatic start, no loop and a zero rate, the fire shows nothing until it is played.
    // It then emits a single burst of 60 particles, within the cap of 80.
    fire->playOnAwake = false;
    fire->loop = false;
    fire->rateOverTime = 0;
    fire->bursts = {{0, 60}};
    fire->maxParticles = 80;
    fire->startLifetime = {0.5f, 1.1f};
    fire->startSpeed = {3, 10};
    fire->startSize = {1.2f, 2.6f};
    fire->startColor = {1, 0.62f, 0.25f, 1};
    fire->coneAngle = 80;
    fire->shapeRadius = 0.8f;
    fire->drag = 0.6f;
    fire->endSizeFactor = 2.2f;
    // Particles already emitted stay where they are in the world even if the missile object moves
    // or turns.
    fire->simulationSpace = Engine::ParticleSimulationSpace::World;
    fire->material = assets.flame;
    missle->explosion = fire;
    auto* audio = root->AddComponent<Engine::AudioSource>();
    audio->spatialBlend = 1;
    audio->minDistance = 5;
    audio->maxDistance = 200;
    missle->audioSource = audio;
    missle->explosionSoundEffect = assets.blast;
    return root;
}

}  // namespace

// Returns how many equipments were registered in this call, not how many airstrikes the peer
// knows.
int RegisterAirstrikeTemplates() {
    auto database = Tessary::WeaponDatabase::EquipmentDatabase::Default();
    auto& registry = Engine::Peer::Current().resources();
    int registered = 0;
    for (const auto& config : database->equipments) {
        const std::string& path = config.Main.GetPath();
        // Skips equipment without a path or without an Airstrike section. A path that already has
        // a template keeps it, so repeating the call does not replace a registered item.
        if (path.empty() || registry.pathToTemplate.count(path) || !config.Parameters.contains("Airstrike")) continue;
        const AirstrikeRow row = ReadRow(config);
        // The ID keeps the templates of different airstrikes apart, so each held item gets the
        // view and missile built from its own row.
        const std::string view = "AirstrikeView:" + config.ID, missle = "AirstrikeMissle:" + config.ID;
        // The row is captured by value, because the builder runs after this loop's variables are
        // gone.
        Engine::Templates::Register(view, [row] { return BuildMapView(row); });
        Engine::Templates::Register(missle, [row] { return BuildMissle(row); });
        // Only the held item is given the equipment's path; the view and the missile are reached
        // by name.
        Engine::Templates::Register(
            "Airstrike:" + config.ID, [config, row, view, missle] { return BuildHeldItem(config, row, view, missle); }, path);
        ++registered;
    }
    return registered;
}

}  // namespace Korvane
