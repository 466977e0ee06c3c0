#pragma once
// The in-match player template "Player": the body with its controller, velocity tracker and equipment
// manager, the first-person camera rig (a world camera and a weapon camera drawn over it) with the
// equipment root, and the humanoid third-person body.
//
//   Player (tag "Player")          NetworkIdentity, BaseNetworkPlayer, Rigidbody + CapsuleCollider (kinematic
//                                  until controlled), FirstPersonController (a local control component),
//                                  VelocityTracker, EquipmentManager, EquipmentRemoteActions,
//                                  NetworkTransform (speed-checked)
//   ├── CameraRig (eye height)     the controller's cameraTransform
//   │   └── CameraShaker           CameraShaker (server-requested shakes)
//   │       ├── WorldCamera        Camera, tag "MainCamera", every layer but the local body and weapons
//   │       ├── WeaponCamera       Camera drawn after it, depth only, the first-person weapon layer
//   │       └── EquipingRoot       where the equipment objects go
//   ├── DeathCamera (inactive)     DefaultFirstPersonDeathEffect: sphere body and camera
//   └── Character                  Character, Animator, HumanoidRig, AdvancedRagdoll; thirteen body-part
//                                  bones, each a kinematic body with a trigger hit box and a joint
// Both cameras are local-player control components: off in the template.
#include "engine/core/SceneObject.h"

namespace Korvane::Tessary {

struct PlayerTemplate {
    static constexpr const char* Name = "Player";
    static constexpr float EyeHeight = 1.6f;        // camera height above the feet, units
    static constexpr float FieldOfView = 70.f;      // world camera, degrees
    static constexpr float WeaponFieldOfView = 60.f;
    static constexpr float CapsuleRadius = 0.35f;    // units
    static constexpr float StandingHeight = 1.8f;    // units
    static constexpr float CrouchingHeight = 1.2f;
    // Factor on the movement limits that a client's reported moves may reach before the server puts the
    // player back: room for landing and uneven send times.
    static constexpr float MoveCheckTolerance = 1.5f;

    // Registers the template (and the layers it uses) on the current peer.
    static void Register();
    // Builds one player; the caller runs it inside a build scope (Templates::Instantiate does).
    static Engine::SceneObject* Build();
    // The scene's "GameController" object: the controller manager with its desktop device (inactive until
    // a local player binds) and aim assist casting past the local player's own body.
    static Engine::SceneObject* BuildGameController();
};

}  // namespace Korvane::Tessary
