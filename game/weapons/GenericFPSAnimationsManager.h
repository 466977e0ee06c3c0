#pragma once
// Drives the first-person arms animator from the player's movement (walk speed, strafe, sprint, grounded)
// and plays the hold, unhold and hip-fire animations the held item asks for.
#include "engine/core/Component.h"

namespace Korvane::Engine {
class Animator;
class CharacterMovement;
}  // namespace Korvane::Engine
namespace Korvane::Tessary::Control {
class FirstPersonController;
}

namespace Korvane {

class GenericFPSAnimationsManager : public Engine::Component {
public:
    static constexpr const char* IsGroundedParameter = "IsGrounded";
    static constexpr const char* HorizontalSpeedParameter = "HorizontalSpeed";
    static constexpr const char* StrafeWalkSpeedParameter = "StrafeWalkSpeed";
    static constexpr const char* IsSprintingParameter = "IsSprinting";
    static constexpr const char* HoldWeaponTrigger = "HoldWeapon";
    static constexpr const char* UnHoldWeaponTrigger = "UnHoldWeapon";
    static constexpr const char* HipFireState = "HipFire";
    static constexpr const char* AimFireState = "AimFire";
    static constexpr int FireLayer = 1;

    Engine::CharacterMovement* movement = nullptr;
    Tessary::Control::FirstPersonController* firstPersonController = nullptr;
    Engine::Animator* GenericFPSAnimator = nullptr;  // the arms animator
    bool UseGenericWalkAnim = true;
    bool UseGenericSprintAnim = true;
    float MovementAnimParamMultiplier = 1;  // the gun lowers it while aiming

    void PlayHoldAnim();
    void PlayUnholdAnim();
    void PlayHipFire();
    void PlayAimFire() {}
    // Animation-event receivers with nothing to do.
    void OnWalkStep() {}
    void OnJump() {}
    void OnLand() {}
    void OnRunStep() {}

    void OnEnable() override;
    void Update() override;
};

}  // namespace Korvane
