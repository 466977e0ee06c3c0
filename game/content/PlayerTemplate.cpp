#include "game/content/PlayerTemplate.h"

#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/DefaultFirstPersonDeathEffect.h"
#include "netcode/NetworkIdentity.h"
#include "game/content/CharacterModel.h"
#include "game/content/GameLayers.h"
#include "game/control/FirstPersonController.h"
#include "game/player/Character.h"
#include "game/player/EquipmentManager.h"
#include "game/player/TagsConstants.h"
#include "game/player/VelocityTracker.h"

namespace Korvane::Tessary {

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

    Engine::SceneObject* rig = Engine::SceneObject::Create("CameraRig", &player->transform());
    rig->transform().SetLocalPosition({0, EyeHeight, 0});
    Engine::SceneObject* worldCameraObject = Engine::SceneObject::Create("WorldCamera", &rig->transform());
    worldCameraObject->SetTag("MainCamera");
    auto* worldCamera = worldCameraObject->AddComponent<Engine::Camera>();
    worldCamera->SetEnabled(false);
    worldCamera->fieldOfView = FieldOfView;
    worldCamera->nearClipPlane = 0.05f;
    worldCamera->cullingMask = GameLayers::WorldCameraMask();
    Engine::SceneObject* weaponCameraObject = Engine::SceneObject::Create("WeaponCamera", &rig->transform());
    auto* weaponCamera = weaponCameraObject->AddComponent<Engine::Camera>();
    weaponCamera->SetEnabled(false);
    weaponCamera->fieldOfView = WeaponFieldOfView;
    weaponCamera->nearClipPlane = 0.01f;
    weaponCamera->farClipPlane = 10;
    weaponCamera->depth = 1;
    weaponCamera->clearFlags = Engine::CameraClearFlags::Depth;
    weaponCamera->cullingMask = GameLayers::WeaponCameraMask();
    Engine::SceneObject* equipingRoot = Engine::SceneObject::Create("EquipingRoot", &rig->transform());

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
    auto* deathEffect = deathCamera->AddComponent<DefaultFirstPersonDeathEffect>();
    deathCamera->SetActive(false);

    Engine::SceneObject* model = BuildCharacterModel(&player->transform());
    auto* character = model->GetComponent<Character>();

    auto* controller = player->AddComponent<Control::FirstPersonController>();
    controller->cameraTransform = &rig->transform();
    controller->animator = character->animator;
    controller->SetHeights(StandingHeight, CrouchingHeight);
    controller->SetEnabled(false);
    player->AddComponent<VelocityTracker>();
    auto* equipment = player->AddComponent<EquipmentManager>();
    equipment->EquipingRoot = &equipingRoot->transform();

    networkPlayer->PlayerCamera = worldCamera;
    networkPlayer->WeaponCamera = weaponCamera;
    networkPlayer->character = character;
    networkPlayer->defaultFirstPersonDeathEffect = deathEffect;
    networkPlayer->localControlComponents = {controller};
    networkPlayer->localPlayerControlComponents = {worldCamera, weaponCamera};
    return player;
}

}  // namespace Korvane::Tessary
