#include "game/content/PlayerTemplate.h"

#include <span>

#include "engine/audio/AudioSource.h"
#include "engine/core/Resources.h"
#include "engine/physics/CharacterMovement.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/content/CharacterModel.h"
#include "game/content/GameLayers.h"
#include "game/content/ZombieTemplates.h"
#include "game/control/DefaultInput.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/hud/DamageIndicator.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/Character.h"
#include "game/player/DefaultFirstPersonDeathEffect.h"
#include "game/player/EquipmentManager.h"
#include "game/player/PlayerPhysicsLayers.h"
#include "game/player/PlayerPlacement.h"
#include "game/player/PlayerSounds.h"
#include "game/player/TagsConstants.h"
#include "game/modes/BOT.h"
#include "game/net/AnimatorNetworkParameters.h"
#include "game/player/VelocityTracker.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/weapons/CameraShaker.h"
#include "game/weapons/RaycastUtilities.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Tessary {

namespace {

static_assert(PlayerTemplate::CapsuleRadius <= PlayerPlacement::BodyRadius &&
                  PlayerTemplate::StandingHeight <= PlayerPlacement::BodyHeight,
              "players are placed apart with room for the body");

// The listener of the scene sits at whichever of the player's cameras is drawing: the local player's view
// or its death camera; other players' cameras stay off and so do their ears.
class CameraEars final : public Engine::Component {
public:
    void Awake() override {
        _camera = sceneObject().GetComponent<Engine::Camera>();
        _ears = sceneObject().AddComponent<Engine::AudioListener>();
        _ears->SetEnabled(false);
    }
    void LateUpdate() override {
        const bool hearing = _camera && _camera->enabled();
        if (_ears && _ears->enabled() != hearing) _ears->SetEnabled(hearing);
    }

private:
    Engine::Camera* _camera = nullptr;
    Engine::AudioListener* _ears = nullptr;
};

}  // namespace

void PlayerTemplate::Register() {
    GameLayers::Define();
    Engine::Templates::Register(Name, &PlayerTemplate::Build);
}

Engine::SceneObject* PlayerTemplate::Build() {
    GameLayers::Define();
    Engine::SceneObject* player = Engine::SceneObject::Create(Name);
    player->SetTag(std::string(TagsConstants::Player));
    player->AddComponent<Netcode::NetworkIdentity>();
    auto* networkPlayer = player->AddComponent<BaseNetworkPlayer>();
    auto* rigidbody = player->AddComponent<Engine::Rigidbody>();
    rigidbody->SetKinematic(true);
    rigidbody->SetFreezeRotation(true);
    player->AddComponent<Engine::CapsuleCollider>()->SetRadius(CapsuleRadius);
    // The capsule's own layer lets shot and aim rays pass it and reach the hit boxes inside.
    player->SetLayer(PlayerPhysicsLayers::MovementCapsule);
    // Guns, steps and cries come from the body, heard in 3-D by everyone else.
    auto* voice = player->AddComponent<Engine::AudioSource>();
    voice->spatialBlend = 1;
    voice->minDistance = 3;
    voice->maxDistance = 90;
    player->AddComponent<PlayerSounds>();

    Engine::SceneObject* rig = Engine::SceneObject::Create("CameraRig", &player->transform());
    rig->transform().SetLocalPosition({0, EyeHeight, 0});
    // Shakes move this object only, between the pitch of the rig and the cameras.
    Engine::SceneObject* shakerObject = Engine::SceneObject::Create("CameraShaker", &rig->transform());
    auto* shaker = shakerObject->AddComponent<CameraShaker>();
    Engine::SceneObject* worldCameraObject = Engine::SceneObject::Create("WorldCamera", &shakerObject->transform());
    worldCameraObject->SetTag("MainCamera");
    auto* worldCamera = worldCameraObject->AddComponent<Engine::Camera>();
    worldCamera->SetEnabled(false);
    worldCamera->fieldOfView = FieldOfView;
    worldCamera->nearClipPlane = 0.05f;
    worldCamera->cullingMask = GameLayers::WorldCameraMask();
    worldCameraObject->AddComponent<CameraEars>();
    Engine::SceneObject* weaponCameraObject = Engine::SceneObject::Create("WeaponCamera", &shakerObject->transform());
    auto* weaponCamera = weaponCameraObject->AddComponent<Engine::Camera>();
    weaponCamera->SetEnabled(false);
    weaponCamera->fieldOfView = WeaponFieldOfView;
    weaponCamera->nearClipPlane = 0.01f;
    weaponCamera->farClipPlane = 10;
    weaponCamera->depth = 1;
    weaponCamera->clearFlags = Engine::CameraClearFlags::Depth;
    weaponCamera->cullingMask = GameLayers::WeaponCameraMask();
    Engine::SceneObject* equipingRoot = Engine::SceneObject::Create("EquipingRoot", &shakerObject->transform());

    Engine::SceneObject* deathCamera = Engine::SceneObject::Create("DeathCamera", &rig->transform());
    deathCamera->AddComponent<Engine::SphereCollider>()->SetRadius(0.15f);
    auto* deathBody = deathCamera->AddComponent<Engine::Rigidbody>();
    deathBody->SetKinematic(true);
    deathBody->SetFreezeRotation(true);
    deathBody->SetMass(5);
    auto* deathView = deathCamera->AddComponent<Engine::Camera>();
    deathView->fieldOfView = FieldOfView;
    deathView->nearClipPlane = 0.05f;
    deathView->cullingMask = GameLayers::WorldCameraMask();
    deathCamera->AddComponent<CameraEars>();
    auto* deathEffect = deathCamera->AddComponent<DefaultFirstPersonDeathEffect>();
    deathCamera->SetActive(false);

    Engine::SceneObject* model = BuildCharacterModel(&player->transform());
    auto* character = model->GetComponent<Character>();

    // Players' capsules never push one another: each body is moved by its own controller alone, which
    // stops short of the others. A remote copy shoving the owner's body would move it faster than it can
    // run, and the server would put the owner back.
    Engine::Physics::IgnoreLayerCollision(PlayerPhysicsLayers::MovementCapsule, PlayerPhysicsLayers::MovementCapsule);
    // Nor do zombies' capsules, for the same reason: the crowd steers zombies round one another, not round
    // the players, so one chasing somebody else walks straight through a player in its way. Players stop
    // short of zombies as they do of one another.
    Engine::Physics::IgnoreLayerCollision(PlayerPhysicsLayers::MovementCapsule, Content::ZombieLayers::Body);
    player->AddComponent<Engine::CharacterMovement>()->bodyLayers =
        PlayerPhysicsLayers::MovementCapsuleMask | Content::ZombieLayers::BodyMask;
    auto* controller = player->AddComponent<Control::FirstPersonController>();
    controller->cameraTransform = &rig->transform();
    controller->animator = character->animator;
    controller->SetHeights(StandingHeight, CrouchingHeight);
    controller->SetEnabled(false);
    player->AddComponent<VelocityTracker>();
    auto* equipment = player->AddComponent<EquipmentManager>();
    equipment->EquipingRoot = &equipingRoot->transform();
    player->AddComponent<EquipmentRemoteActions>();
    // The controlling peer moves the body; the server refuses moves the controller could not make.
    auto* sync = player->AddComponent<Netcode::NetworkTransform>();
    sync->moveLimits = [networkPlayer = Engine::Ref<BaseNetworkPlayer>(networkPlayer)] {
        return networkPlayer ? networkPlayer->ServerMoveLimits() : Netcode::MoveLimits{};
    };
    sync->moveBlocked = &BaseNetworkPlayer::ServerWayBlocked;
    sync->speedTolerance = MoveCheckTolerance;

    // The controlling peer's walk, crouch and aim pitch pose every other peer's copy and its hit boxes.
    AnimatorNetworkBinding::Attach(*player, character->animator);

    // Switched on by the host for the players it drives itself.
    auto* bot = player->AddComponent<BOT>();
    bot->BOTDifficultySettings = BOTDifficultyTable();
    bot->fwrdDetectionMask = PlayerPhysicsLayers::ShotRayMask;
    bot->overlapLayerMask = PlayerPhysicsLayers::MovementCapsuleMask;
    bot->rayCastingLayerMask = ~(1 << GameLayers::FirstPersonWeapon);
    bot->SetEnabled(false);

    networkPlayer->PlayerCamera = worldCamera;
    networkPlayer->WeaponCamera = weaponCamera;
    networkPlayer->character = character;
    networkPlayer->defaultFirstPersonDeathEffect = deathEffect;
    networkPlayer->localControlComponents = {controller};
    networkPlayer->localPlayerControlComponents = {worldCamera, weaponCamera};
    networkPlayer->shakeCamera = [shaker = Engine::Ref<CameraShaker>(shaker)](float magnitude, float roughness, float fadeIn,
                                                                            float fadeOut, Engine::Vector3 pos,
                                                                            Engine::Vector3 rot) {
        if (shaker) shaker->ShakeOnce(magnitude, roughness, fadeIn, fadeOut, pos, rot);
    };
    return player;
}

Engine::SceneObject* PlayerTemplate::BuildGameController() {
    Engine::SceneObject* object = Engine::SceneObject::Create("GameController");
    object->SetTag(Control::GameControllerManager::Tag);
    Engine::SceneObject* desktop = Engine::SceneObject::Create("DefaultInput", &object->transform());
    desktop->SetActive(false);
    auto* manager = object->AddComponent<Control::GameControllerManager>();
    manager->defaultInput = desktop->AddComponent<Control::DefaultInput>();
    manager->AimAssistMask = PlayerPhysicsLayers::ShotRayMask;
    manager->aimRaycast = [](Engine::Vector3 origin, Engine::Vector3 direction, float maxDistance, int layerMask,
                             Control::FirstPersonController& controller) -> std::optional<std::string> {
        // Every frame: the player's own character through its reference, not a walk of the player's tree.
        const auto* player = controller.sceneObject().GetComponent<BaseNetworkPlayer>();
        Character* character = player && player->character ? player->character.get()
                                                           : controller.sceneObject().GetComponentInChildren<Character>(true);
        std::span<Engine::Collider* const> ignored;
        if (character) ignored = character->Colliders();
        Engine::RaycastHit hit;
        if (!Utilities::RaycastUtilities::RayCast(origin, direction, hit, maxDistance, layerMask, ignored) || !hit.collider)
            return std::nullopt;
        return hit.collider->sceneObject().tag();
    };
    return object;
}

}  // namespace Korvane::Tessary
