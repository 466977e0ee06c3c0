#pragma once
// The procedural animation of a zombie's body, driven by its animator's integer parameter "State"
// (1 idle, 2 walk, 3 attack, 4 death): a hunched, arms-forward shamble with a limp, a two-armed swipe, and a
// backward fall that stays down. Poses are offsets from the bind pose of the body-part bones.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/EnabledChain.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "game/player/BodyPart.h"

namespace Korvane::Engine {
class Transform;
}  // namespace Korvane::Engine

namespace Korvane {

class ZombieRig : public Engine::Component {
public:
    static constexpr float StepsPerSecond = 0.9f;  // gait cycles per second at walking pace
    static constexpr float AttackSeconds = 0.6f;   // one swipe
    static constexpr float FallSeconds = 0.8f;     // from standing to lying

    Engine::Animator* animator = nullptr;

    // The controller with the integer parameter "State"; one per peer.
    static std::shared_ptr<const Engine::AnimatorController> Controller();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    using Offsets = std::array<Engine::Vector3, Tessary::BodyPartTypeCount>;
    // What the pose is made of this frame; the same inputs make the same pose.
    struct PoseInputs {
        float phase = 0;    // sine of the gait, 0 while the gait has no weight
        float gait = 0;     // weight of the shamble
        float attack = -1;  // progress of the swipe, -1 outside one
        float fall = 0;
        bool operator==(const PoseInputs&) const = default;
    };
    // What posing a bone reads, side by side. Only the pelvis moves from its bind position, which is kept
    // apart.
    struct Bone {
        Engine::Transform* transform = nullptr;
        Engine::Quaternion bindRotation;
    };
    // Out of line, so that the offsets worked out again for last frame's inputs come from the very code
    // that worked them out then.
    [[gnu::noinline]] void Pose(const PoseInputs& in, Offsets& offset) const;
    // The rigs of a peer pose one after another, each waiting on memory that the walk's own look ahead
    // does not reach: a rig asks for the lines of the one two after it, and for what the next one's
    // posing reads through its lines (which are there by then).
    void PrefetchLines() const;
    void PrefetchPosing() const;

    Engine::EnabledChain<ZombieRig>::Link enabled_;
    float walkPhase_ = 0, walkBlend_ = 0, attackTime_ = 10, fall_ = 0;
    int lastState_ = 1;
    bool moving_ = false;  // posed last frame
    std::uint16_t moved_ = 0;  // the bones it set then, a bit for each part
    PoseInputs posed_{.fall = -1};  // a fall never made: nothing posed yet
    Engine::Vector3 pelvisBindPosition_, posedPelvisPosition_;
    Engine::AnimatorParameterHandle state_{"State"};
    std::array<Bone, Tessary::BodyPartTypeCount> bone_{};

public:
    // Set before Awake, which takes their bind pose. Last: what a frame reads then comes right after the
    // component's own fields rather than past thirteen pointers that only Awake reads.
    std::array<Engine::Transform*, Tessary::BodyPartTypeCount> bones{};
};

}  // namespace Korvane
