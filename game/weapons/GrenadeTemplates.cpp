/*
 * Builds two linked scene objects for a grenade entry of the equipment catalogue.
 * RegisterGrenadeTemplates stores a factory for each, and the held item carries the name of the
 * thrown one, which is how a throw finds what to spawn. BuildHeld puts the logic on the root and
 * the animated hand below it; BuildThrown puts physics, networking and the fuse on the root, with
 * the model and the blast below. Tuning values come from the entry's parameters, and a missing key
 * keeps the component's default.
 */
#include "game/weapons/GrenadeTemplates.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "game/player/DamageType.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/PlayerPhysicsLayers.h"
#include "game/util/GameSounds.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/ItemIcons.h"
#include "game/weapons/WeaponModels.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Tessary {

using Engine::SceneObject;
using Engine::Vector3;

namespace {

constexpr Vector3 kHandPosition{0.22f, -0.22f, 0.4f};  // right, down, forward of the camera
constexpr int kZombieBodyLayer = 11;                   // the zombies' capsules

void SetLayerTree(SceneObject& root, int layer) {
    // A negative number is no layer, so the tree then keeps the layers it has.
    if (layer < 0) return;
    root.SetLayer(layer);
    for (Engine::Transform* child : root.transform().children()) SetLayerTree(child->sceneObject(), layer);
}

// The first-person hand: pulled back and raised with the pin out, swung forward on the throw.
void PoseHand(Engine::Animator& animator, Vector3 offset, float weight) {
    // Adds to the current position, so the caller must put the hand back at kHandPosition first,
    // or the offset would pile up frame after frame.
    Engine::Transform& t = animator.transform();
    t.SetLocalPosition(t.localPosition() + offset * weight);
}

std::shared_ptr<const Engine::AnimatorController> HandController() {
    struct Statics {
        std::shared_ptr<const Engine::AnimatorController> controller;
    };
    auto& statics = Engine::Peer::Current().Statics<Statics>();
    // Built once per peer and shared by its held grenades; the poses work on the animator passed
    // to them and keep nothing of their own.
    if (statics.controller) return statics.controller;
    using T = Engine::AnimatorParameterType;
    using C = Engine::AnimatorConditionMode;
    auto c = std::make_shared<Engine::AnimatorController>();
    c->parameters = {{"PullPing", T::Trigger}, {"ThrowGrenade", T::Trigger}, {"Idle", T::Trigger}};
    Engine::AnimatorLayer layer;
    Engine::AnimatorState idle{"Idle"};
    idle.pose = [](Engine::Animator& a, const Engine::AnimatorStateInfo&, float) { a.transform().SetLocalPosition(kHandPosition); };
    // The event sits at the very start of the state, so the hand's grenade is shown again as soon
    // as idle begins.
    idle.events = {{0, "OnEnterIdle"}};
    Engine::AnimatorState pulled{"PullPing"};
    pulled.pose = [](Engine::Animator& a, const Engine::AnimatorStateInfo& info, float w) {
        a.transform().SetLocalPosition(kHandPosition);
        // The pull is complete after a third of the state and then holds: a normalized time of 0.2
        // gives 0.6 of the offset, and from one third on the factor stays 1.
        PoseHand(a, Vector3{0.05f, 0.12f, -0.15f} * std::min(1.f, info.normalizedTime * 3), w);
    };
    Engine::AnimatorState thrown{"ThrowGrenade"};
    thrown.length = 0.5f;
    thrown.loop = false;
    thrown.pose = [](Engine::Animator& a, const Engine::AnimatorStateInfo& info, float w) {
        const float t = std::min(1.f, info.normalizedTime);
        a.transform().SetLocalPosition(kHandPosition);
        // Starts at z -0.15, where the pulled pose left the hand, and ends at 0.35, while y rises
        // and falls in an arc. Halfway, x is -0.05, y 0.15 and z 0.175 - 0.075 = 0.1.
        PoseHand(a, Vector3{-0.1f * t, 0.15f * std::sin(t * 3.14159f), 0.35f * t - 0.15f * (1 - t)}, w);
    };
    layer.states = {idle, pulled, thrown};
    // A throw or a cancel can start only from the pulled state. The way back from the throw has no
    // condition and is taken when the half-second swing has run out.
    layer.transitions = {{"Idle", "PullPing", {{C::If, "PullPing"}}, false, 1, 0.05f},
                         {"PullPing", "ThrowGrenade", {{C::If, "ThrowGrenade"}}, false, 1, 0.05f},
                         {"PullPing", "Idle", {{C::If, "Idle"}}, false, 1, 0.1f},
                         {"ThrowGrenade", "Idle", {}, true, 1, 0.1f}};
    c->layers.push_back(std::move(layer));
    statics.controller = c;
    return c;
}

SceneObject* BuildHeld(const WeaponDatabase::EquipmentConfig& config, const std::string& instanceTemplate) {
    SceneObject* root = SceneObject::Create(config.ID);
    auto* grenade = root->AddComponent<Korvane::Grenade>();
    const nlohmann::json p = config.Parameters.value("Grenade", nlohmann::json::object());
    grenade->FullGrenadeCount = p.value("FullGrenadeCount", grenade->FullGrenadeCount);
    // Must follow the reading of FullGrenadeCount, because the count in hand has its own default
    // of 3. No player is attached yet, so the HUD is not touched.
    grenade->SetGrenadeCount(grenade->FullGrenadeCount);
    grenade->GrenadeSpawnDistance = p.value("GrenadeSpawnDistance", grenade->GrenadeSpawnDistance);
    grenade->GrenadeThrowForce = p.value("GrenadeThrowForce", grenade->GrenadeThrowForce);
    grenade->PullPingTime = p.value("PullPingTime", grenade->PullPingTime);
    grenade->ThrowInterval = p.value("ThrowInterval", grenade->ThrowInterval);
    grenade->GrenadeTemplate = instanceTemplate;
    grenade->Icon = ItemIcons::IconFor(config.ID);

    SceneObject* hand = SceneObject::Create("FirstPersonVisual", &root->transform());
    hand->transform().SetLocalPosition(kHandPosition);
    WeaponModel model = BuildWeaponModel(config.ID, &hand->transform());
    // Hiding the model leaves the hand object active, so the animator on that object keeps running
    // through the throw and back to idle.
    grenade->OnHandGrenade = model.root;
    grenade->grenadeAnimator = hand->AddComponent<Engine::Animator>(HandController());
    // The animator's events arrive on the hand, while the grenade component listens on the root.
    hand->AddComponent<Korvane::GrenadeAnimatorEvent>()->EventRelayTarget = root;
    // Comes last because it reaches only the children that exist by now, the weapon model
    // included.
    SetLayerTree(*root, Engine::LayerMask::NameToLayer("FirstPersonWeapon"));
    return root;
}

Engine::ParticleSystem* AddBlast(SceneObject& parent, const char* name, Engine::Color colour, int count, Engine::MinMax speed,
                                 Engine::MinMax size, Engine::MinMax life, float gravity, Engine::BlendMode blend) {
    auto* object = SceneObject::Create(name, &parent.transform());
    object->transform().SetLocalRotation(Engine::Quaternion::Euler(-90, 0, 0));  // +Z points up
    auto* p = object->AddComponent<Engine::ParticleSystem>();
    // The system waits for Play from the explosion call; otherwise it would go off as the grenade
    // appears.
    p->playOnAwake = false;
    p->loop = false;
    // No steady stream: the whole effect is the single burst at time 0, and the particle limit
    // equals its size so that none are dropped.
    p->rateOverTime = 0;
    p->duration = 0.1f;
    p->bursts = {{0, count}};
    p->maxParticles = count;
    p->startSpeed = speed;
    p->startSize = size;
    p->startLifetime = life;
    p->startColor = colour;
    p->coneAngle = 80;
    p->shapeRadius = 0.3f;
    p->gravityModifier = gravity;
    p->drag = 0.6f;
    p->endSizeFactor = 2.2f;
    // Particles already in the air keep their own path and do not move with the object.
    p->simulationSpace = Engine::ParticleSimulationSpace::World;
    // Each system gets its own material, since the blend mode differs between fire and smoke.
    auto m = Engine::Material::Create(colour, false);
    m->blend = blend;
    m->fog = false;
    p->material = m;
    return p;
}

SceneObject* BuildThrown(const WeaponDatabase::EquipmentConfig& config) {
    SceneObject* root = SceneObject::Create("Grenade_" + config.ID);
    root->AddComponent<Netcode::NetworkIdentity>();
    auto* sync = root->AddComponent<Netcode::NetworkTransform>();
    // The server's motion is the one that counts, matching the clients' kinematic bodies in
    // OnStartClient.
    sync->clientAuthority = false;
    auto* body = root->AddComponent<Engine::Rigidbody>();
    body->SetMass(0.4f);
    body->SetDrag(0.1f);
    root->AddComponent<Engine::SphereCollider>()->SetRadius(0.07f);
    root->AddComponent<Engine::AudioSource>();
    auto* instance = root->AddComponent<Korvane::GrenadeInstance>();
    const nlohmann::json p = config.Parameters.value("GrenadeInstance", nlohmann::json::object());
    instance->ExplosionTime = p.value("ExplosionTime", instance->ExplosionTime);
    instance->radius = p.value("radius", instance->radius);
    instance->Damage = p.value("Damage", instance->Damage);
    instance->DestroyTimeAfterExploded = p.value("DestroyTimeAfterExploded", instance->DestroyTimeAfterExploded);
    // A missing key reads as HEGrenade, and a name that is not recognised leaves the component's
    // default in place.
    if (auto type = DamageTypeFromName(p.value("damageType", std::string("HEGrenade")))) instance->damageType = *type;
    // The characters' own colliders: the players' movement capsules and the zombies' capsules; the cover
    // ray meets those and every solid of the map.
    instance->layerMask = PlayerPhysicsLayers::MovementCapsuleMask | (1 << kZombieBodyLayer);
    // Leaves out just the layer of the first-person weapons, so a gun or grenade drawn in a
    // player's hand gives no cover.
    instance->coverTestLayerMask = ~(1 << Engine::LayerMask::NameToLayer("FirstPersonWeapon"));
    instance->explosionSoundEffect = Sounds::Get(Sounds::GrenadeExplosion);
    WeaponModel model = BuildWeaponModel(config.ID, &root->transform());
    // Only the model is hidden at the blast; the root stays active, as the sound and the particles
    // depend on it.
    instance->GrenadeRenderer = model.root;
    // The explosion handler goes from the fireball to this parent and plays whatever systems it
    // finds below, so a further effect belongs under this object too.
    auto* effects = SceneObject::Create("Explosion", &root->transform());
    instance->explosion = AddBlast(*effects, "Fireball", {1, 0.62f, 0.2f, 1}, 60, {3, 9}, {0.6f, 1.4f}, {0.25f, 0.6f}, 0,
                                   Engine::BlendMode::Additive);
    // The slightly negative gravity lets the smoke drift upwards, while the debris below has a
    // positive value and falls.
    AddBlast(*effects, "Smoke", {0.3f, 0.28f, 0.26f, 0.8f}, 40, {1, 4}, {1.0f, 2.0f}, {1.2f, 2.5f}, -0.05f,
             Engine::BlendMode::Alpha);
    AddBlast(*effects, "Debris", {0.25f, 0.2f, 0.15f, 1}, 30, {5, 12}, {0.06f, 0.14f}, {0.6f, 1.2f}, 1.5f,
             Engine::BlendMode::Alpha);
    return root;
}

}  // namespace

int RegisterGrenadeTemplates() {
    auto database = WeaponDatabase::EquipmentDatabase::Default();
    auto& registry = Engine::Peer::Current().resources();
    int registered = 0;
    for (const auto& config : database->equipments) {
        const std::string& path = config.Main.GetPath();
        // An entry is passed over if it has no path, if its path already has a template, or if it
        // has no grenade parameters.
        if (path.empty() || registry.pathToTemplate.count(path) || !config.Parameters.contains("Grenade")) continue;
        const std::string thrown = "GrenadeInstance:" + config.ID;
        // The entry is captured by copy because the factory runs later, after this loop's
        // reference is gone.
        Engine::Templates::Register(thrown, [config] { return BuildThrown(config); });
        Engine::Templates::Register("Grenade:" + config.ID, [config, thrown] { return BuildHeld(config, thrown); }, path);
        ++registered;
    }
    return registered;
}

}  // namespace Korvane::Tessary
