#pragma once
// The procedural animation of the player's third-person body. The animator's parameters drive it:
// "Vertical" and "Horizontal" a walk cycle (forward/backward and sideways), "IsCrouch" the crouch, "IsFalling"
// the falling pose, "VerAimAngle" the aim pitch of spine, head and arms. Poses are offsets from the bind
// pose of the thirteen body-part bones, summed over the playing states and applied after every Update.
#include <array>
#include <memory>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "game/player/BodyPart.h"

namespace Korvane::Engine {
}

namespace Korvane::Tessary {

class HumanoidRig : public Engine::Component {
public:
    static constexpr float StepsPerMeter = 0.9f;  // walk-cycle passes per unit of animator speed and second
    static constexpr float SwingDegrees = 35.f;   // leg swing at full walking speed
    static constexpr float CrouchDrop = 0.35f;    // how far the pelvis sinks when crouched, units
    static constexpr float CrouchBlendSpeed = 6.f;  // crouch blend per second

    std::array<Engine::Transform*, BodyPartTypeCount> bones{};
    Engine::Animator* animator = nullptr;

    // The controller with the body's parameters (plus the weapon triggers "ShootOnce", "PullOutWeapon",
    // "ReloadOnce") and its "Grounded"/"Falling" states; shared by every body of a peer.
    static std::shared_ptr<const Engine::AnimatorController> Controller();

    Engine::Transform* Bone(BodyPartType part) const { return bones[static_cast<std::size_t>(part)]; }
    float walkPhase() const { return _walkPhase; }
    float crouchBlend() const { return _crouch; }

    // Adds a pose offset of `eulerDegrees` (about the bone's own axes) scaled by `weight`.
    void AddRotation(BodyPartType part, Engine::Vector3 eulerDegrees, float weight);

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    // The body's parameters, read every frame by the rig and its poses.
    struct Parameters {
        Engine::AnimatorParameterHandle vertical{"Vertical"}, horizontal{"Horizontal"}, isFalling{"IsFalling"},
            isCrouch{"IsCrouch"}, verAimAngle{"VerAimAngle"};
    };
    Parameters parameters;

private:
    std::array<Engine::Quaternion, BodyPartTypeCount> _bindRotation{};
    std::array<Engine::Vector3, BodyPartTypeCount> _bindPosition{};
    std::array<Engine::Vector3, BodyPartTypeCount> _offset{};
    float _walkPhase = 0;  // passes of the walk cycle, [0, 1)
    float _crouch = 0;     // 0 standing, 1 crouched
};

}  // namespace Korvane::Tessary
