#include "game/content/ZombieRig.h"

#include <bit>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/core/Prefetch.h"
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
    Engine::EnabledChain<ZombieRig> enabled;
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
        bone_[i] = {bones[i], bones[i]->localRotation()};
    }
    if (Engine::Transform* pelvis = bones[static_cast<std::size_t>(P::Pelvis)]) pelvisBindPosition_ = pelvis->localPosition();
    posedPelvisPosition_ = pelvisBindPosition_;
}

void ZombieRig::OnEnable() { sceneObject().peer().Statics<ZombieRigStatics>().enabled.Join(*this, &ZombieRig::enabled_); }

void ZombieRig::OnDisable() { sceneObject().peer().Statics<ZombieRigStatics>().enabled.Leave(*this, &ZombieRig::enabled_); }

void ZombieRig::PrefetchLines() const {
    Engine::PrefetchBytes(&animator, bone_.data() + bone_.size());
}

void ZombieRig::PrefetchPosing() const {
    if (!animator) return;
    animator->PrefetchParameters();
    if (!moving_) return;
    for (unsigned moved = moved_; moved != 0; moved &= moved - 1)
        if (const Engine::Transform* bone = bone_[static_cast<std::size_t>(std::countr_zero(moved))].transform) bone->PrefetchForSet();
}

void ZombieRig::Pose(const PoseInputs& in, Offsets& offset) const {
    auto add = [&](P part, Vector3 eulerDegrees, float weight = 1) { offset[static_cast<std::size_t>(part)] += eulerDegrees * weight; };
    // Always hunched, head pushed forward, arms reaching ahead: nothing like a soldier's upright stance.
    add(P::MiddleSpine, {28, 0, 6});
    add(P::Head, {-22, 12, 0});
    add(P::LeftArm, {-75, 0, -8});
    add(P::RightArm, {-62, 0, 10});
    add(P::LeftElbow, {-15, 0, 0});
    add(P::RightElbow, {-25, 0, 0});
    // The shamble: short uneven steps, the right leg dragging, the body rolling side to side.
    const float s = in.phase, w = in.gait;
    add(P::LeftHips, {-28 * s, 0, 0}, w);
    add(P::RightHips, {14 * s, 0, 4}, w);
    add(P::LeftKnee, {30 * std::max(0.f, s), 0, 0}, w);
    add(P::RightKnee, {12 * std::max(0.f, -s), 0, 0}, w);
    add(P::MiddleSpine, {0, 6 * s, 8 * s}, w);
    add(P::LeftArm, {10 * s, 0, 0}, w);
    add(P::RightArm, {-10 * s, 0, 0}, w);
    // The swipe: both arms up over the head and down onto the victim.
    if (in.attack >= 0) {
        const float t = in.attack;
        const float raise = t < 0.4f ? t / 0.4f : 1 - (t - 0.4f) / 0.6f;
        add(P::LeftArm, {-80, 0, 0}, raise);
        add(P::RightArm, {-80, 0, 0}, raise);
        add(P::MiddleSpine, {-15 + 30 * t, 0, 0}, 1);
    }
    // Death: the spine gives way and the body falls on its back, legs folding.
    add(P::Pelvis, {-90, 0, 0}, in.fall);
    add(P::MiddleSpine, {-20, 0, 0}, in.fall);
    add(P::LeftHips, {-30, 0, 0}, in.fall);
    add(P::RightKnee, {50, 0, 0}, in.fall);
    add(P::LeftArm, {60, 0, -40}, in.fall);
    add(P::RightArm, {60, 0, 40}, in.fall);
}

// One hook a frame, not two: the state is read, the clocks advanced and the bones posed in one visit, after
// the zombie has set its state in its update.
void ZombieRig::LateUpdate() {
    if (const ZombieRig* next = enabled_.next()) {
        next->PrefetchPosing();
        if (const ZombieRig* afterNext = next->enabled_.next()) afterNext->PrefetchLines();
    }
    if (!animator) return;
    const float dt = Engine::Time::deltaTime();
    const int state = state_.GetInteger(*animator);
    if (state == 3 && lastState_ != 3) attackTime_ = 0;
    lastState_ = state;
    attackTime_ += dt;
    walkBlend_ = Engine::Mathf::MoveTowards(walkBlend_, state == 2 ? 1.f : 0.f, 4 * dt);
    walkPhase_ = Engine::Mathf::Repeat(walkPhase_ + StepsPerSecond * dt * (0.3f + walkBlend_), 1.f);
    fall_ = Engine::Mathf::MoveTowards(fall_, state == 4 ? 1.f : 0.f, dt / FallSeconds);

    PoseInputs in;
    in.gait = walkBlend_ * (1 - fall_);
    // Without weight the gait's phase moves nothing.
    in.phase = in.gait != 0 ? std::sin(walkPhase_ * 2 * Engine::Mathf::PI) : 0.f;
    in.attack = attackTime_ < AttackSeconds && fall_ <= 0 ? attackTime_ / AttackSeconds : -1.f;
    in.fall = fall_;
    // A standing, attacked-out or fallen zombie holds its whole pose: its bones are not even looked at.
    moving_ = !(in == posed_);
    if (!moving_) return;
    // Many bones hold their pose from frame to frame (the head, the elbows, all of them standing): the rig
    // alone moves them, so a bone whose offset is the one it was last posed with is left untouched. That
    // offset is worked out again from last frame's inputs rather than kept with each bone, so that a frame
    // reads only the bones that move. Before a first pose every bone stands in its bind pose.
    Offsets before{}, offsets{};
    if (posed_.fall >= 0) Pose(posed_, before);
    posed_ = in;
    Pose(in, offsets);
    constexpr auto pelvis = static_cast<std::size_t>(P::Pelvis);
    Vector3 pelvisPosition = pelvisBindPosition_;
    pelvisPosition.y -= 0.12f + 0.72f * fall_;  // bent knees, then the ground
    unsigned moved = pelvisPosition == posedPelvisPosition_ ? 0u : 1u << pelvis;
    for (std::size_t i = 0; i < bone_.size(); ++i)
        if (!(offsets[i] == before[i])) moved |= 1u << i;
    moved_ = static_cast<std::uint16_t>(moved);
    for (unsigned m = moved; m != 0; m &= m - 1)
        if (const Bone& bone = bone_[static_cast<std::size_t>(std::countr_zero(m))]; bone.transform) bone.transform->PrefetchForSet();

    // Only the pelvis leaves its bind position; the others are turned.
    for (unsigned m = moved; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(m));
        const Bone& bone = bone_[i];
        if (!bone.transform) continue;
        const Engine::Quaternion rotation =
            offsets[i] == Vector3::zero() ? bone.bindRotation : bone.bindRotation * Engine::Quaternion::Euler(offsets[i]);
        if (i == pelvis) {
            posedPelvisPosition_ = pelvisPosition;
            bone.transform->SetLocalPositionAndRotation(pelvisPosition, rotation);
        } else {
            bone.transform->SetLocalRotation(rotation);
        }
    }
}

}  // namespace Korvane
