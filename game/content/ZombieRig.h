#pragma once
// The procedural animation of a zombie's body, driven by its animator's integer parameter "State"
// (1 idle, 2 walk, 3 attack, 4 death): a hunched, arms-forward shamble with a limp, a two-armed swipe, and a
// backward fall that stays down. Poses are offsets from the bind pose of the body-part bones.
#include <array>
#include <memory>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "game/player/BodyPart.h"

namespace Korvane::Engine {
class Animator;
class Transform;
}  // namespace Korvane::Engine

namespace Korvane {

class ZombieRig : public Engine::Component {
public:
    static constexpr float StepsPerSecond = 0.9f;  // gait cycles per second at walking pace
    static constexpr float AttackSeconds = 0.6f;   // one swipe
    static constexpr float FallSeconds = 0.8f;     // from standing to lying

    std::array<Engine::Transform*, Tessary::BodyPartTypeCount> bones{};
    Engine::Animator* animator = nullptr;

    // The controller with the integer parameter "State"; one per peer.
    static std::shared_ptr<const Engine::AnimatorController> Controller();

    void Awake() override;
    void LateUpdate() override;

private:
    void Add(Tessary::BodyPartType part, Engine::Vector3 eulerDegrees, float weight = 1);
    std::array<Engine::Vector3, Tessary::BodyPartTypeCount> offset_{};
    std::array<Engine::Quaternion, Tessary::BodyPartTypeCount> bindRotation_{};
    std::array<Engine::Vector3, Tessary::BodyPartTypeCount> bindPosition_{};
    // The offset and position each bone was last posed with.
    std::array<Engine::Vector3, Tessary::BodyPartTypeCount> posedOffset_{};
    std::array<Engine::Vector3, Tessary::BodyPartTypeCount> posedPosition_{};
    float walkPhase_ = 0, walkBlend_ = 0, attackTime_ = 10, fall_ = 0;
    int lastState_ = 1;
};

}  // namespace Korvane
