#pragma once
// The in-match player template "Player": the body with its controller, velocity tracker and equipment
// manager, the first-person camera rig (a world camera and a weapon camera drawn over it) with the
// equipment root, and the humanoid third-person body.
//
//   Player                         FirstPersonController, VelocityTracker, EquipmentManager
//   ├── CameraRig (eye height)     the controller's cameraTransform
//   │   ├── WorldCamera            Camera, tag "MainCamera", every layer but the local body and weapons
//   │   ├── WeaponCamera           Camera drawn after it, depth only, the first-person weapon layer
//   │   └── EquipingRoot           where the equipment objects go
//   └── Character                  Character, Animator, HumanoidRig; thirteen body-part bones
#include "engine/core/SceneObject.h"

namespace Korvane::Tessary {

struct PlayerTemplate {
    static constexpr const char* Name = "Player";
    static constexpr float EyeHeight = 1.6f;        // camera height above the feet, units
    static constexpr float FieldOfView = 70.f;      // world camera, degrees
    static constexpr float WeaponFieldOfView = 60.f;

    // Registers the template (and the layers it uses) on the current peer.
    static void Register();
    // Builds one player; the caller runs it inside a build scope (Templates::Instantiate does).
    static Engine::SceneObject* Build();
};

}  // namespace Korvane::Tessary
