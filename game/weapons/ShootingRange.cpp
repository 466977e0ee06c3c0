/*
 * Sets up the practice arena and runs its knock-down targets. Register stores the player template
 * for the current peer, registers the gun templates and names Build as the scene's builder. Build
 * then creates the targets and start positions from the map asset, the mode object that has the
 * host spawn players, and the HUD. A target hears of damage through a message, falls at zero
 * health and stands up again by a timed routine.
 */
#include "game/weapons/ShootingRange.h"

#include <memory>
#include <string>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "game/hud/MatchHud.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/player/BodyPart.h"
#include "game/player/TagsConstants.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/weapons/ItemIcons.h"
#include "game/player/damage/MessagesConstans.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/util/MapAsset.h"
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
    // The face carrying the renderer is a child of the board, which is why Target adds this
    // component only after the face.
    if (!body) body = sceneObject().GetComponentInChildren<Engine::MeshRenderer>(true);
    // Remembered before any flash, so that Update can put the colour back.
    if (body && body->material) _baseColor = body->material->color;
}

void ShootingTarget::TakeDamage(float damage) {
    // Hits on a fallen target are dropped, so one fall counts one kill and starts one StandUp.
    if (_down) return;
    Health -= damage;
    _flash = 0.12f;
    if (Health <= 0) {
        _down = true;
        ++Kills;
        // Multiplying on the left turns the board about its parent's X axis. StandUp multiplies by
        // the opposite turn in the same way, which cancels this one whatever the starting
        // rotation.
        transform().SetLocalRotation(Quaternion::Euler(-90, 0, 0) * transform().localRotation());
        StartRoutine(StandUp());
    }
}

Engine::Routine ShootingTarget::StandUp() {
    co_await Engine::Wait::Seconds(ResetTime);
    transform().SetLocalRotation(Quaternion::Euler(90, 0, 0) * transform().localRotation());
    // Health is restored before _down is cleared, and both only after the wait, so the target
    // takes no damage while lying down.
    Health = FullHealth;
    _down = false;
}

void ShootingTarget::Update() {
    if (!body || !body->material) return;
    // With frames of 0.05 s a hit's 0.12 goes to 0.07, 0.02 and then 0, so the board is red for
    // two frames. The colour is written each frame, overriding any other change to it.
    _flash = std::max(0.f, _flash - Engine::Time::deltaTime());
    body->material->color = _flash > 0 ? Color{1, 0.25f, 0.2f, 1} : _baseColor;
}

// ---- the arena ----

namespace {

void Target(const MapPoint& at) {
    SceneObject* pivot = SceneObject::Create("Target");
    pivot->transform().SetPosition(at.position);
    pivot->transform().SetRotation(at.rotation());
    auto props = Engine::Model::LoadAsset("models/props.glb");
    if (props) props->Instantiate(props->Find("TargetStand"), &pivot->transform());
    SceneObject* board = SceneObject::Create("Board", &pivot->transform());
    board->transform().SetLocalPosition({0, 0.9f, 0});
    board->SetTag(std::string(TagsConstants::DamageAble));
    // Centred on the board at height 0.9, the box spans 0.1 to 1.7 above the pivot.
    board->AddComponent<Engine::BoxCollider>()->SetSize({0.8f, 1.6f, 0.1f});
    board->AddComponent<BodyPart>(BodyPartType::MiddleSpine);
    if (props && props->Find("Target") >= 0) {
        SceneObject* face = props->Instantiate(props->Find("Target"), &board->transform());
        // Cancels the board's 0.9 rise, so the face model's origin lands on the pivot, like the
        // stand's.
        face->transform().SetLocalPosition({0, -0.9f, 0});
        // Its own material: a hit flashes this board only.
        face->GetComponent<Engine::MeshRenderer>()->material = Engine::Material::Create(Color::white());
    }
    // The message reaches the object whose collider was hit.
    board->AddComponent<ShootingTarget>();
}

// Kept per peer to carry the template name from Register to RangeMode::Start, since Build takes no
// arguments.
struct RangeSettings {
    std::string playerTemplate;
};

// The range's mode object: on the host it gives every connection a player at the start positions.
class RangeMode final : public Engine::Component {
public:
    // Filled in by Build right after the component is added; Start reads it.
    std::vector<Engine::Transform*> starts;
    void Start() override {
        const std::string& player = sceneObject().peer().Statics<RangeSettings>().playerTemplate;
        // Peers without an active server, and a range registered with an empty template name,
        // spawn nobody.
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
    // The arena, its start positions and where the targets stand come from the map's asset.
    const auto map = BuildMapFromAsset(SceneName);
    std::vector<Engine::Transform*> starts;
    // Without a map asset there are no targets or starts, but the mode object, particle pool and
    // HUD are still made.
    if (map) {
        for (const MapPoint& at : map->Markers("target")) Target(at);
        for (const MapPoint& p : map->spawnPoints) {
            SceneObject* start = SceneObject::Create("Start");
            start->transform().SetPosition(p.position);
            start->transform().SetRotation(p.rotation());
            start->AddComponent<Netcode::NetworkStartPosition>();
            starts.push_back(&start->transform());
        }
    }
    SceneObject* mode = SceneObject::Create("DeathMatch");
    mode->AddComponent<RangeMode>()->starts = starts;
    // A fixed id, so each peer that runs Build gives this object the same one.
    mode->AddComponent<Netcode::NetworkIdentity>()->sceneId = 1;
    mode->AddComponent<ReqHandlersCenter>();
    // Until the deathmatch mode exists, its handler respawns the dead where they fell.
    mode->AddComponent<BaseAttackEventHandler>();
    SceneObject::Create("ParticlePool")->AddComponent<Korvane::ParticlePool>();
    MatchHud hud = BuildMatchHud();
    if (hud.thirdEquipment) hud.thirdEquipment->SetIcon(ItemIcons::LoadoutThirdItemIcon());
}

}  // namespace Korvane::Tessary
