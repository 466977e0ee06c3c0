#include "game/content/ZombieRig.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

namespace Korvane {

using Engine::Vector3;
using P = Tessary::BodyPartType;

namespace {
struct ZombieRigStatics {
    std::shared_ptr<const Engine::AnimatorController> controller;
};
}  // namespace

std::shared_ptr<const Engine::AnimatorController> ZombieRig::Controller() {
    auto& statics = Engine::Peer::Current().Statics<ZombieRigStatics>();
    if (statics.controller) return statics.controller;
    auto controller = std::make_shared<Engine::AnimatorController>();
    controller->parameters = {{"State", Engine::AnimatorParameterType::Int, 1}};
    Engine::AnimatorLayer base;
    Engine::AnimatorState body;
    body.name = "Body";  // the rig reads "State" itself; the graph only keeps the parameter
    base.states = {body};
    controller->layers.push_back(std::move(base));
    statics.controller = controller;
    return controller;
}

void ZombieRig::Awake() {
    if (!animator) animator = sceneObject().GetComponent<Engine::Animator>();
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i]) continue;
        bindRotation_[i] = bones[i]->localRotation();
        bindPosition_[i] = bones[i]->localPosition();
        posedOffset_[i] = Vector3::zero();
        posedPosition_[i] = bindPosition_[i];
    }
}

void ZombieRig::Add(P part, Vector3 eulerDegrees, float weight) { offset_[static_cast<std::size_t>(part)] += eulerDegrees * weight; }

// One hook a frame, not two: the state is read, the clocks advanced and the bones posed in one visit, after
// the zombie has set its state in its update.
void ZombieRig::LateUpdate() {
    if (!animator) return;
    const float dt = Engine::Time::deltaTime();
    const int state = animator->GetInteger("State");
    if (state == 3 && lastState_ != 3) attackTime_ = 0;
    lastState_ = state;
    attackTime_ += dt;
    walkBlend_ = Engine::Mathf::MoveTowards(walkBlend_, state == 2 ? 1.f : 0.f, 4 * dt);
    walkPhase_ = Engine::Mathf::Repeat(walkPhase_ + StepsPerSecond * dt * (0.3f + walkBlend_), 1.f);
    fall_ = Engine::Mathf::MoveTowards(fall_, state == 4 ? 1.f : 0.f, dt / FallSeconds);

    // Always hunched, head pushed forward, arms reaching ahead: nothing like a soldier's upright stance.
    Add(P::MiddleSpine, {28, 0, 6});
    Add(P::Head, {-22, 12, 0});
    Add(P::LeftArm, {-75, 0, -8});
    Add(P::RightArm, {-62, 0, 10});
    Add(P::LeftElbow, {-15, 0, 0});
    Add(P::RightElbow, {-25, 0, 0});
    // The shamble: short uneven steps, the right leg dragging, the body rolling side to side.
    const float s = std::sin(walkPhase_ * 2 * Engine::Mathf::PI);
    const float w = walkBlend_ * (1 - fall_);
    Add(P::LeftHips, {-28 * s, 0, 0}, w);
    Add(P::RightHips, {14 * s, 0, 4}, w);
    Add(P::LeftKnee, {30 * std::max(0.f, s), 0, 0}, w);
    Add(P::RightKnee, {12 * std::max(0.f, -s), 0, 0}, w);
    Add(P::MiddleSpine, {0, 6 * s, 8 * s}, w);
    Add(P::LeftArm, {10 * s, 0, 0}, w);
    Add(P::RightArm, {-10 * s, 0, 0}, w);
    // The swipe: both arms up over the head and down onto the victim.
    if (attackTime_ < AttackSeconds && fall_ <= 0) {
        const float t = attackTime_ / AttackSeconds;
        const float raise = t < 0.4f ? t / 0.4f : 1 - (t - 0.4f) / 0.6f;
        Add(P::LeftArm, {-80, 0, 0}, raise);
        Add(P::RightArm, {-80, 0, 0}, raise);
        Add(P::MiddleSpine, {-15 + 30 * t, 0, 0}, 1);
    }
    // Death: the spine gives way and the body falls on its back, legs folding.
    Add(P::Pelvis, {-90, 0, 0}, fall_);
    Add(P::MiddleSpine, {-20, 0, 0}, fall_);
    Add(P::LeftHips, {-30, 0, 0}, fall_);
    Add(P::RightKnee, {50, 0, 0}, fall_);
    Add(P::LeftArm, {60, 0, -40}, fall_);
    Add(P::RightArm, {60, 0, 40}, fall_);

    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i]) continue;
        Vector3 position = bindPosition_[i];
        if (i == static_cast<std::size_t>(P::Pelvis)) position.y -= 0.12f + 0.72f * fall_;  // bent knees, then the ground
        const Vector3 offset = offset_[i];
        offset_[i] = Vector3::zero();
        // Many bones hold their pose from frame to frame (the head, the elbows, all of them standing): the
        // rig alone moves them, so a bone posed as last time is left untouched.
        if (offset == posedOffset_[i] && position == posedPosition_[i]) continue;
        posedOffset_[i] = offset;
        posedPosition_[i] = position;
        bones[i]->SetLocalPositionAndRotation(
            position, offset == Vector3::zero() ? bindRotation_[i] : bindRotation_[i] * Engine::Quaternion::Euler(offset));
    }
}

}  // namespace Korvane
