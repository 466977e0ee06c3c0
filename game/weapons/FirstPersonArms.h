#pragma once
// Our first-person arms and the animations of the gun they hold, on the engine's animator. The rig keeps
// three animated parts — the weapon with the right hand on its grip, the left hand, the right hand alone
// (the bolt) — and every playing state adds a pose offset to them; the sums are applied after every update.
//
// The controller (one per gun, built from its reload and fire types):
//   layer 0  PullOut → Idle ⇄ Run; PutAway; Reload (magazine: trigger "Reload", one pass of ReloadTime) or
//            ReloadInsert (shell by shell: bool "Reload", one shell per pass, then back to Idle);
//            ReloadInterrupt; BoltAction (trigger "BoltAction")
//   layer 1  Empty, HipFire (a short kick), AimFire
// Events, sent to the animated object: "BulletInsertEvent" once per shell, "ShowHideShell" (1, then 0) around
// it, "AEEvent" with the shell's and the bolt's sound steps.
#include <array>
#include <memory>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "game/weapons/GunTypes.h"

namespace Korvane::Engine {
class Transform;
}

namespace Korvane {

struct WeaponModel;

class FirstPersonArmsRig : public Engine::Component {
public:
    enum Part { Weapon = 0, LeftHand, RightHand, PartCount };

    static constexpr float ShellInsertSeconds = 0.5f;  // one pass of ReloadInsert
    static constexpr float PullOutSeconds = 0.5f;
    static constexpr float BoltSeconds = 0.6f;
    static constexpr float StepsPerMeter = 0.55f;      // walk-bob passes per unit of speed and second

    std::array<Engine::Transform*, PartCount> parts{};

    // The controller of a gun with these types; `reloadSeconds` is the magazine reload's length.
    static std::shared_ptr<const Engine::AnimatorController> Controller(Tessary::ReloadType reload, Tessary::FireType fire,
                                                                        float reloadSeconds);

    void AddOffset(Part part, Engine::Vector3 position, Engine::Vector3 eulerDegrees, float weight);
    float walkPhase() const { return _walkPhase; }

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

private:
    std::array<Engine::Vector3, PartCount> _bindPosition{}, _position{}, _euler{};
    std::array<Engine::Quaternion, PartCount> _bindRotation{};
    float _walkPhase = 0;
};

// What BuildFirstPersonArms made.
struct FirstPersonArms {
    Engine::SceneObject* root = nullptr;  // carries the Animator, the rig and the event relays
    Engine::Transform* weapon = nullptr;  // parent of the gun model
    Engine::SceneObject* shell = nullptr; // the shell in the left hand (inactive)
    Engine::SceneObject* arms = nullptr;  // both arms' meshes (hidden behind a scope's lens)
};

// Builds the arms under `parent` holding `model` (moved under the weapon part); the gun's own model
// frame is kept: its grip at the weapon part's origin.
FirstPersonArms BuildFirstPersonArms(Engine::Transform* parent, const WeaponModel& model);

}  // namespace Korvane
