/*
 * Brings the body's velocity into its own local space once a frame and writes it to the animator
 * as two floats and two flags, while the weapon pushes the one-shot animations by separate calls.
 * Without an animator nothing happens; without a movement only the per-frame part stops, so the
 * one-shots still play.
 */
#include "game/weapons/GenericFPSAnimationsManager.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterMovement.h"
#include "game/control/FirstPersonController.h"

namespace Korvane {

void GenericFPSAnimationsManager::OnEnable() {
    if (GenericFPSAnimator) GenericFPSAnimator->SetEnabled(true);
}

void GenericFPSAnimationsManager::Update() {
    if (!GenericFPSAnimator || !movement) return;
    const float dt = Engine::Time::deltaTime();
    const Engine::Vector3 v = movement->transform().InverseTransformDirection(movement->velocity());
    if (UseGenericWalkAnim) {
        // Vertical speed is left out, so falling does not read as walking. Sideways 3, forward 4
        // and a multiplier of 0.5 give 2.5.
        GenericFPSAnimator->SetFloat(HorizontalSpeedParameter,
                                     std::sqrt(v.x * v.x + v.z * v.z) * MovementAnimParamMultiplier, 0.05f, dt);
        GenericFPSAnimator->SetFloat(StrafeWalkSpeedParameter, v.x, 0.1f, dt);
    }
    // Running backwards or straight sideways does not count as a sprint.
    if (UseGenericSprintAnim)
        GenericFPSAnimator->SetBool(IsSprintingParameter,
                                    v.z > 0 && firstPersonController && firstPersonController->IsRunning);
    GenericFPSAnimator->SetBool(IsGroundedParameter, movement->isGrounded());
}

void GenericFPSAnimationsManager::PlayHoldAnim() {
    if (GenericFPSAnimator) GenericFPSAnimator->SetTrigger(HoldWeaponTrigger);
}

void GenericFPSAnimationsManager::PlayUnholdAnim() {
    if (GenericFPSAnimator) GenericFPSAnimator->SetTrigger(UnHoldWeaponTrigger);
}

void GenericFPSAnimationsManager::PlayHipFire() {
    if (GenericFPSAnimator) GenericFPSAnimator->Play(HipFireState, FireLayer, 0);
}

}  // namespace Korvane
