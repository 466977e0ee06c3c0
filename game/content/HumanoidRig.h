#pragma once
// The procedural animation of the player's third-person body. The animator's parameters drive it:
// "Vertical" and "Horizontal" a walk cycle (forward/backward and sideways), "IsCrouch" the crouch, "IsFalling"
// the falling pose, "VerAimAngle" the aim pitch of spine, head and arms. Poses are offsets from the bind
// pose of the thirteen body-part bones, summed over the playing states and applied after every Update.
#include <array>
#include <memory>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "game/player/BodyPart.h"

namespace Korvane::Engine {
class Animator;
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

    // Where the body's parameters are in an animator's controller (-1: it has none of that name), looked up
    // again only when the animator runs another controller: the rig and its poses read them every frame.
    struct Parameters {
        int vertical = -1, horizontal = -1, isFalling = -1, isCrouch = -1, verAimAngle = -1;
    };
    const Parameters& ParametersOf(const Engine::Animator& animator);

private:
    const Engine::AnimatorController* _parametersOf = nullptr;  // the controller _parameters are of
    Parameters _parameters;
    std::array<Engine::Quaternion, BodyPartTypeCount> _bindRotation{};
    std::array<Engine::Vector3, BodyPartTypeCount> _bindPosition{};
    std::array<Engine::Vector3, BodyPartTypeCount> _offset{};
    float _walkPhase = 0;  // passes of the walk cycle, [0, 1)
    float _crouch = 0;     // 0 standing, 1 crouched
};

}  // namespace Korvane::Tessary
