#include "game/weapons/ShootingRange.h"

#include <memory>
#include <string>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/hud/MatchHud.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/player/BodyPart.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/weapons/ItemIcons.h"
#include "game/player/damage/MessagesConstans.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/weapons/GunTemplates.h"
#include "game/weapons/ShotEffects.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkStartPosition.h"

namespace Korvane::Tessary {

using Engine::Color;
using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;

// ---- targets ----

void ShootingTarget::Awake() {
    OnMessage<float>(std::string(MessagesConstans::OnDamage), [this](float damage) { TakeDamage(damage); });
    if (!body) body = sceneObject().GetComponentInChildren<Engine::MeshRenderer>(true);
    if (body && body->material) _baseColor = body->material->color;
}

void ShootingTarget::TakeDamage(float damage) {
    if (_down) return;
    Health -= damage;
    _flash = 0.12f;
    if (Health <= 0) {
        _down = true;
        ++Kills;
        transform().SetLocalRotation(Quaternion::Euler(-90, 0, 0) * transform().localRotation());
        StartRoutine(StandUp());
    }
}

Engine::Routine ShootingTarget::StandUp() {
    co_await Engine::Wait::Seconds(ResetTime);
    transform().SetLocalRotation(Quaternion::Euler(90, 0, 0) * transform().localRotation());
    Health = FullHealth;
    _down = false;
}

void ShootingTarget::Update() {
    if (!body || !body->material) return;
    _flash = std::max(0.f, _flash - Engine::Time::deltaTime());
    body->material->color = _flash > 0 ? Color{1, 0.25f, 0.2f, 1} : _baseColor;
}

// ---- the arena ----

namespace {

SceneObject* Block(const std::string& name, Vector3 position, Vector3 size, Color color) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(position);
    o->AddComponent<Engine::BoxCollider>()->SetSize(size);
    o->AddComponent<Engine::MeshRenderer>(std::make_shared<Engine::Mesh>(Engine::MeshBuilder::Box(size)),
                                          Engine::Material::Create(color));
    return o;
}

void Target(Vector3 position) {
    SceneObject* pivot = SceneObject::Create("Target");
    pivot->transform().SetPosition(position);
    SceneObject* board = SceneObject::Create("Board", &pivot->transform());
    board->transform().SetLocalPosition({0, 0.9f, 0});
    board->SetTag(std::string(TagsConstants::DamageAble));
    board->AddComponent<Engine::BoxCollider>()->SetSize({0.8f, 1.6f, 0.1f});
    board->AddComponent<BodyPart>(BodyPartType::MiddleSpine);
    board->AddComponent<Engine::MeshRenderer>(std::make_shared<Engine::Mesh>(Engine::MeshBuilder::Box({0.8f, 1.6f, 0.1f})),
                                              Engine::Material::Create({0.85f, 0.8f, 0.6f, 1}));
    // The message reaches the object whose collider was hit.
    board->AddComponent<ShootingTarget>();
}

}  // namespace

namespace {

struct RangeSettings {
    std::string playerTemplate;
};

// The range's mode object: on the host it gives every connection a player at the start positions.
class RangeMode final : public Engine::Component {
public:
    std::vector<Engine::Transform*> starts;
    void Start() override {
        const std::string& player = sceneObject().peer().Statics<RangeSettings>().playerTemplate;
        if (!player.empty() && Netcode::NetworkSystem::Of(sceneObject().peer()).server().active())
            GameScenePlayerSpawner::SetSpawnPlayerForThisScene(player, starts);
    }
};

}  // namespace

void ShootingRange::Register(std::string playerTemplate) {
    Engine::Peer::Current().Statics<RangeSettings>().playerTemplate = std::move(playerTemplate);
    RegisterGunTemplates();
    Engine::Peer::Current().Scenes().Register(SceneName, &ShootingRange::Build);
}

void ShootingRange::Build() {
    SceneObject* sun = SceneObject::Create("Sun");
    sun->transform().SetRotation(Quaternion::Euler(50, 30, 0));  // high afternoon sun, so the floor is lit
    sun->AddComponent<Engine::Light>();
    Block("Floor", {0, -0.25f, 0}, {40, 0.5f, 40}, {0.42f, 0.45f, 0.4f, 1});
    Block("WallNorth", {0, 2, 20}, {40, 4, 0.5f}, {0.55f, 0.52f, 0.48f, 1});
    Block("WallSouth", {0, 2, -20}, {40, 4, 0.5f}, {0.55f, 0.52f, 0.48f, 1});
    Block("WallEast", {20, 2, 0}, {0.5f, 4, 40}, {0.5f, 0.5f, 0.46f, 1});
    Block("WallWest", {-20, 2, 0}, {0.5f, 4, 40}, {0.5f, 0.5f, 0.46f, 1});
    for (int i = 0; i < 6; ++i) {
        const float x = -12.5f + 5.f * static_cast<float>(i);
        Block("Cover", {x, 0.6f, (i % 2) ? 3.f : -3.f}, {2, 1.2f, 0.6f}, {0.4f, 0.33f, 0.25f, 1});
    }
    for (int i = 0; i < 5; ++i) Target({-10.f + 5.f * static_cast<float>(i), 0, 16});
    std::vector<Engine::Transform*> starts;
    for (Vector3 p : {Vector3{-8, 0, -14}, Vector3{8, 0, -14}, Vector3{-14, 0, 0}, Vector3{14, 0, 0}}) {
        SceneObject* start = SceneObject::Create("Start");
        start->transform().SetPosition(p);
        start->AddComponent<Netcode::NetworkStartPosition>();
        starts.push_back(&start->transform());
    }
    SceneObject* mode = SceneObject::Create("DeathMatch");
    mode->AddComponent<RangeMode>()->starts = starts;
    mode->AddComponent<Netcode::NetworkIdentity>()->sceneId = 1;
    mode->AddComponent<ReqHandlersCenter>();
    // Until the deathmatch mode exists, its handler respawns the dead where they fell.
    mode->AddComponent<BaseAttackEventHandler>();
    SceneObject::Create("ParticlePool")->AddComponent<Korvane::ParticlePool>();
    MatchHud hud = BuildMatchHud();
    if (hud.thirdEquipment) hud.thirdEquipment->SetIcon(ItemIcons::LoadoutThirdItemIcon());
}

}  // namespace Korvane::Tessary
