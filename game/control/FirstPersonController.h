#pragma once
// Turns the input record into movement of the player's body, keeps the first-person camera at standing
// or crouching eye height, feeds the third-person animator, and carries the locks and speed factors that
// the server and the held equipment impose. It reads no device: input components and bots write Inputs
// and call SetRotation (yaw on the body, pitch on cameraTransform).
//
// Per frame: HandleInput, then UpdateRotation and Animate; after every Update, AnimateView. Each fixed
// step the movement base moves the body with CalcDesiredVelocity and handles jump and crouch.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics/CharacterMovement.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "game/control/ControlInput.h"
#include "game/control/MovementLimits.h"

namespace Korvane::Tessary::Control {

class FirstPersonController : public Engine::CharacterMovementBase {
public:
    static constexpr float CameraHeightSpeed = 5.f;  // units per second the eye height moves
    static constexpr float AnimatorDampTime = 0.1f;  // seconds

    Engine::Transform* cameraTransform = nullptr;  // the first-person camera, a child of the body
    float cameraOriginHeight = 0;                  // the camera's local height at creation

    float forwardSpeed() const { return _forwardSpeed; }
    void SetForwardSpeed(float v) { _forwardSpeed = v < 0 ? 0 : v; }
    float backwardSpeed() const { return _backwardSpeed; }
    void SetBackwardSpeed(float v) { _backwardSpeed = v < 0 ? 0 : v; }
    float strafeSpeed() const { return _strafeSpeed; }
    void SetStrafeSpeed(float v) { _strafeSpeed = v < 0 ? 0 : v; }
    float runSpeedMultiplier() const { return _runSpeedMultiplier; }
    void SetRunSpeedMultiplier(float v) { _runSpeedMultiplier = v < 1 ? 1 : v; }
    float crouchSpeedMultiplier() const { return _crouchSpeedMultiplier; }

    float EquipmentSpeedMultiplier = 1;    // written by the held equipment (aiming slows)
    float ServerSpeedDebuffMultiplier = 1; // copied from the player's synchronised debuff
    float WalkVerFullAnimSpeed = 4;        // local forward speed that drives "Vertical" to 1, standing
    float WalkHorFullAnimSpeed = 4;
    float CrouchVerFullAnimSpeed = 2;      // the same while crouched
    float CrouchHorFullAnimSpeed = 2;

    ControlInput Inputs;
    bool IsRunLockByEquipment = false;
    bool IsRunLockByServer = false;
    bool IsRunning = false;  // result of the last input step

    bool IsInputLockByServer() const { return _IsInputLockByServer; }
    void SetIsInputLockByServer(bool value);
    bool IsInputLockByEquipment() const { return _IsInputLockByEquipment; }
    void SetIsInputLockByEquipment(bool value);
    void UpdateInputLockingState();

    // Ask the equipment manager on the same object to switch; nothing while input is blocked.
    void MainSecondaryEquipmentSwitch();
    void SwitchToThirdEquipment();
    // Reload held for exactly one frame.
    void PressReload();
    Engine::Routine ReloadClicked();

    // Local Euler angles of body and camera; nothing while input is blocked.
    void SetRotation(Engine::Vector3 bodyRotation, Engine::Vector3 cameraRotation);
    void SetRotation(Engine::Quaternion bodyRotation, Engine::Quaternion cameraRotation);

    // This controller's speeds with its body's jump, gravity and ground; and the factors imposed right now.
    MovementSettings movementSettings() const;
    MovementModifiers movementModifiers() const;
    // The fastest this controller may move now (what the server checks its moves against).
    Netcode::MoveLimits movementLimits() const { return MovementLimits(movementSettings(), movementModifiers()); }

    virtual float GetTargetSpeed() const;
    // World-space velocity the body should reach.
    Engine::Vector3 CalcDesiredVelocity() override;
    void HandleInput() override;
    void Animate() override;
    virtual void AnimateView();
    void UpdateRotation() override;
    virtual void RotateView() {}

    // Animator parameter names.
    static constexpr const char* animatorVerticalPar = "Vertical";
    static constexpr const char* animatorHorizontalPar = "Horizontal";
    static constexpr const char* animatorIsFallingPar = "IsFalling";
    static constexpr const char* animatorIsCrouchPar = "IsCrouch";
    static constexpr const char* animatorVerAimAnglePar = "VerAimAngle";

    Engine::Rigidbody* playerRigidbody = nullptr;  // found at creation

    void LateUpdate() override;

protected:
    void OnCreated() override;

private:
    float _forwardSpeed = 5;
    float _backwardSpeed = 3;
    float _strafeSpeed = 4;
    float _runSpeedMultiplier = 2;
    float _crouchSpeedMultiplier = 0.5f;
    bool _IsInputLockByServer = false;
    bool _IsInputLockByEquipment = false;
};

}  // namespace Korvane::Tessary::Control
