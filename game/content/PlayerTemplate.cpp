#include "game/content/PlayerTemplate.h"

#include "engine/core/Resources.h"
#include "engine/render/Camera.h"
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

    Engine::SceneObject* rig = Engine::SceneObject::Create("CameraRig", &player->transform());
    rig->transform().SetLocalPosition({0, EyeHeight, 0});
    Engine::SceneObject* worldCameraObject = Engine::SceneObject::Create("WorldCamera", &rig->transform());
    worldCameraObject->SetTag("MainCamera");
    auto* worldCamera = worldCameraObject->AddComponent<Engine::Camera>();
    worldCamera->fieldOfView = FieldOfView;
    worldCamera->nearClipPlane = 0.05f;
    worldCamera->cullingMask = GameLayers::WorldCameraMask();
    Engine::SceneObject* weaponCameraObject = Engine::SceneObject::Create("WeaponCamera", &rig->transform());
    auto* weaponCamera = weaponCameraObject->AddComponent<Engine::Camera>();
    weaponCamera->fieldOfView = WeaponFieldOfView;
    weaponCamera->nearClipPlane = 0.01f;
    weaponCamera->farClipPlane = 10;
    weaponCamera->depth = 1;
    weaponCamera->clearFlags = Engine::CameraClearFlags::Depth;
    weaponCamera->cullingMask = GameLayers::WeaponCameraMask();
    Engine::SceneObject* equipingRoot = Engine::SceneObject::Create("EquipingRoot", &rig->transform());

    Engine::SceneObject* model = BuildCharacterModel(&player->transform());

    auto* controller = player->AddComponent<Control::FirstPersonController>();
    controller->cameraTransform = &rig->transform();
    controller->animator = model->GetComponent<Character>()->animator;
    player->AddComponent<VelocityTracker>();
    auto* equipment = player->AddComponent<EquipmentManager>();
    equipment->EquipingRoot = &equipingRoot->transform();
    return player;
}

}  // namespace Korvane::Tessary
