/*
 * Poses the humanoid body by calculation instead of recorded clips. The animator's states call the
 * pose functions, which add weighted Euler offsets to a sum per bone; LateUpdate adds crouch and
 * aim, then writes each bone as its bind pose turned by that sum. Awake records the bind pose, and
 * Update advances the walk phase and the crouch blend. Offsets have to be added before LateUpdate
 * in a frame, because it clears them once they are used. The controller is shared by the rigs of a
 * peer, so whatever differs between bodies lives in the rig or its animator.
 */
#include "game/content/HumanoidRig.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/core/Prefetch.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"

namespace Korvane::Tessary {

using Engine::Vector3;
using P = BodyPartType;

namespace {

struct RigStatics {
    std::shared_ptr<const Engine::AnimatorController> controller;
};

// The pose functions are plain functions without state of their own, so they find their rig
// through the animator. The result is null when the animator's object carries no rig, and the
// poses then do nothing.
HumanoidRig* RigOf(Engine::Animator& animator) { return animator.sceneObject().GetComponent<HumanoidRig>(); }

// Legs and arms swinging in opposition; sideways movement rolls the legs out instead.
void PoseGrounded(Engine::Animator& animator, const Engine::AnimatorStateInfo&, float weight) {
    HumanoidRig* rig = RigOf(animator);
    if (!rig) return;
    HumanoidRig::Parameters& p = rig->parameters;
    const float vertical = p.vertical.GetFloat(animator);
    const float horizontal = p.horizontal.GetFloat(animator);
    const float amount = std::fmin(1.f, std::sqrt(vertical * vertical + horizontal * horizontal));
    const float s = std::sin(rig->walkPhase() * 2 * Engine::Mathf::PI);
    // A quarter cycle away from `s`, and used for the knees. Each knee bends during half the cycle
    // only: at phase 0 the right one is fully bent and the left straight, at phase 0.5 the
    // reverse.
    const float c = std::cos(rig->walkPhase() * 2 * Engine::Mathf::PI);
    // The test avoids 0 / 0 when the body stands still. Inputs of 0.6 and 0.8 give amount 1,
    // forward 0.6 and side 0.8.
    const float forward = amount > 0 ? vertical / amount : 0;
    const float side = amount > 0 ? horizontal / amount : 0;
    const float swing = HumanoidRig::SwingDegrees * amount;
    rig->AddRotation(P::LeftHips, {-swing * s * forward, 0, swing * 0.5f * s * side}, weight);
    rig->AddRotation(P::RightHips, {swing * s * forward, 0, -swing * 0.5f * s * side}, weight);
    rig->AddRotation(P::LeftKnee, {swing * std::fmax(0.f, -c), 0, 0}, weight);
    rig->AddRotation(P::RightKnee, {swing * std::fmax(0.f, c), 0, 0}, weight);
    rig->AddRotation(P::LeftArm, {swing * 0.8f * s * forward, 0, 0}, weight);
    rig->AddRotation(P::RightArm, {-swing * 0.8f * s * forward, 0, 0}, weight);
}

// Arms thrown up and out, knees drawn in.
void PoseFalling(Engine::Animator& animator, const Engine::AnimatorStateInfo&, float weight) {
    HumanoidRig* rig = RigOf(animator);
    if (!rig) return;
    rig->AddRotation(P::LeftArm, {0, 0, -70}, weight);
    rig->AddRotation(P::RightArm, {0, 0, 70}, weight);
    rig->AddRotation(P::LeftElbow, {-30, 0, 0}, weight);
    rig->AddRotation(P::RightElbow, {-30, 0, 0}, weight);
    rig->AddRotation(P::LeftHips, {-25, 0, 0}, weight);
    rig->AddRotation(P::RightHips, {-15, 0, 0}, weight);
    rig->AddRotation(P::LeftKnee, {40, 0, 0}, weight);
    rig->AddRotation(P::RightKnee, {30, 0, 0}, weight);
}

// Eases from 0 to 1 with no slope at either end: 0.25 gives about 0.16 and 0.5 gives 0.5. The
// clamp lets callers pass times outside the range, which PoseReloadOnce relies on.
float Smooth01(float t) {
    t = Engine::Mathf::Clamp01(t);
    return t * t * (3 - 2 * t);
}

// Upper body: both arms bring the gun up in front of the chest (a falling body throws them out instead);
// the weapon triggers play over it.
void PoseHoldGun(Engine::Animator& animator, const Engine::AnimatorStateInfo&, float weight) {
    HumanoidRig* rig = RigOf(animator);
    // The falling test drops only the hold itself. The trigger poses call this function and still
    // add their own offsets during a fall.
    if (!rig || rig->parameters.isFalling.GetBool(animator)) return;
    rig->AddRotation(P::RightArm, {-70, 0, -10}, weight);
    rig->AddRotation(P::RightElbow, {-25, 0, 0}, weight);
    rig->AddRotation(P::LeftArm, {-75, 0, 30}, weight);
    rig->AddRotation(P::LeftElbow, {-45, 0, 0}, weight);
}

void PoseShootOnce(Engine::Animator& animator, const Engine::AnimatorStateInfo& info, float weight) {
    if (HumanoidRig* rig = RigOf(animator)) {
        PoseHoldGun(animator, info, weight);
        // Full recoil at the start, fading to none: halfway through, the right arm is kicked by 6
        // of its 12 degrees.
        const float kick = 1 - Smooth01(info.normalizedTime);
        rig->AddRotation(P::RightArm, {-12 * kick, 0, 0}, weight);
        rig->AddRotation(P::MiddleSpine, {-3 * kick, 0, 0}, weight);
    }
}

void PosePullOutWeapon(Engine::Animator& animator, const Engine::AnimatorStateInfo& info, float weight) {
    if (HumanoidRig* rig = RigOf(animator)) {
        // The hold grows in while the extra 20 degrees on the right arm die out, so the state ends
        // exactly in the HoldGun pose and the blend back shows no jump.
        const float up = Smooth01(info.normalizedTime);
        PoseHoldGun(animator, info, weight * up);
        rig->AddRotation(P::RightArm, {20 * (1 - up), 0, 0}, weight);
    }
}

void PoseReloadOnce(Engine::Animator& animator, const Engine::AnimatorStateInfo& info, float weight) {
    if (HumanoidRig* rig = RigOf(animator)) {
        PoseHoldGun(animator, info, weight);
        const float t = std::fmin(info.normalizedTime, 1.f);
        // The hands go down until t = 0.3, stay there until 0.6 and are back at 1. Changing
        // formula at 0.5 is seamless because both give 1 there; if the times are changed, the
        // switch must stay within that flat stretch.
        const float down = t < 0.5f ? Smooth01(t / 0.3f) : 1 - Smooth01((t - 0.6f) / 0.4f);
        rig->AddRotation(P::LeftArm, {45 * down, 0, -20 * down}, weight);
        rig->AddRotation(P::RightArm, {10 * down, 0, 15 * down}, weight);
    }
}

Engine::AnimatorState UpperBodyState(const char* name, float length, bool loop,
                                     void (*pose)(Engine::Animator&, const Engine::AnimatorStateInfo&, float)) {
    Engine::AnimatorState s;
    s.name = name;
    s.length = length;
    s.loop = loop;
    s.pose = pose;
    return s;
}

}  // namespace

std::shared_ptr<const Engine::AnimatorController> HumanoidRig::Controller() {
    // Built on the first call for the current peer and reused afterwards.
    auto& statics = Engine::Peer::Current().Statics<RigStatics>();
    if (statics.controller) return statics.controller;
    auto controller = std::make_shared<Engine::AnimatorController>();
    using T = Engine::AnimatorParameterType;
    // The transition conditions below refer to these parameters by name, so the strings have to
    // match.
    controller->parameters = {{"Vertical", T::Float},       {"Horizontal", T::Float},     {"IsFalling", T::Bool},
                              {"IsCrouch", T::Bool},        {"VerAimAngle", T::Float},    {"ShootOnce", T::Trigger},
                              {"PullOutWeapon", T::Trigger}, {"ReloadOnce", T::Trigger}};
    Engine::AnimatorLayer base;
    base.defaultState = "Grounded";
    Engine::AnimatorState grounded;
    grounded.name = "Grounded";
    grounded.pose = PoseGrounded;
    Engine::AnimatorState falling;
    falling.name = "Falling";
    falling.pose = PoseFalling;
    base.states = {grounded, falling};
    base.transitions = {
        {"Grounded", "Falling", {{Engine::AnimatorConditionMode::If, "IsFalling"}}, false, 1, 0.15f},
        {"Falling", "Grounded", {{Engine::AnimatorConditionMode::IfNot, "IsFalling"}}, false, 1, 0.1f},
    };
    controller->layers.push_back(std::move(base));

    Engine::AnimatorLayer upper;
    upper.name = "UpperBody";
    upper.defaultState = "HoldGun";
    upper.states = {UpperBodyState("HoldGun", 1, true, PoseHoldGun), UpperBodyState("ShootOnce", 0.15f, false, PoseShootOnce),
                    UpperBodyState("PullOutWeapon", 0.5f, false, PosePullOutWeapon),
                    UpperBodyState("ReloadOnce", 1.6f, false, PoseReloadOnce)};
    using M = Engine::AnimatorConditionMode;
    // Each string names both the trigger and the state it starts. The way back to HoldGun has no
    // condition and waits for the state to play out, 1.6 seconds for a reload.
    for (const char* trigger : {"ShootOnce", "PullOutWeapon", "ReloadOnce"}) {
        upper.transitions.push_back({"", trigger, {{M::If, trigger}}, false, 1, 0.05f, true});
        upper.transitions.push_back({trigger, "HoldGun", {}, true, 1, 0.1f});
    }
    // Both layers add into the same bone sums, so the arm swing of the walk is added to the gun
    // hold and does not replace it.
    controller->layers.push_back(std::move(upper));
    statics.controller = controller;
    return controller;
}

void HumanoidRig::AddRotation(BodyPartType part, Vector3 eulerDegrees, float weight) {
    // Angles are summed, not composed as rotations, so the order of the calls does not matter and
    // blended states simply add their shares: a fall at weight 0.25 gives the left arm -17.5 of
    // its -70 degrees.
    _offset[static_cast<std::size_t>(part)] += eulerDegrees * weight;
}

void HumanoidRig::Awake() {
    if (!animator) animator = sceneObject().GetComponent<Engine::Animator>();
    // The bind pose is read once, here, so `bones` has to be filled and the body unposed by then.
    // Missing bones are skipped.
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i]) continue;
        _bindRotation[i] = bones[i]->localRotation();
        _bindPosition[i] = bones[i]->localPosition();
    }
}

void HumanoidRig::Update() {
    if (!animator) return;
    const float dt = Engine::Time::deltaTime();
    const float vertical = parameters.vertical.GetFloat(*animator);
    const float horizontal = parameters.horizontal.GetFloat(*animator);
    const float pace = std::sqrt(vertical * vertical + horizontal * horizontal);
    // The phase moves with pace, so it stands still when the body does. Wrapping from 0.95 by 0.1
    // to 0.05 is invisible, since the sine and cosine repeat at 1.
    _walkPhase = Engine::Mathf::Repeat(_walkPhase + pace * StepsPerMeter * dt, 1.f);
    _crouch = Engine::Mathf::MoveTowards(_crouch, parameters.isCrouch.GetBool(*animator) ? 1.f : 0.f, CrouchBlendSpeed * dt);
}

void HumanoidRig::LateUpdate() {
    if (!animator || !animator->enabled()) {
        // Without a running animator the bones are left as they are. The offsets are dropped so
        // that they do not pile up and throw the body about when it is enabled again.
        _offset.fill(Vector3::zero());
        return;
    }
    // Every bone is set below: they are asked for all at once, with the rig's own bind pose and offsets,
    // while the offsets are summed.
    for (Engine::Transform* bone : bones)
        if (bone) bone->PrefetchForSet();
    Engine::PrefetchBytes(_bindRotation.data(), _offset.data() + _offset.size());
    // Crouch: pelvis down, thighs forward, knees and feet folded.
    AddRotation(P::LeftHips, {-70, 0, 0}, _crouch);
    AddRotation(P::RightHips, {-70, 0, 0}, _crouch);
    AddRotation(P::LeftKnee, {100, 0, 0}, _crouch);
    AddRotation(P::RightKnee, {100, 0, 0}, _crouch);
    AddRotation(P::LeftFoot, {-30, 0, 0}, _crouch);
    AddRotation(P::RightFoot, {-30, 0, 0}, _crouch);
    // Aim: a positive angle looks up, a negative Euler x.
    const float aim = parameters.verAimAngle.GetFloat(*animator);
    // The angle is split: at 40 degrees each of these four parts takes -20, and a part parented
    // below the spine also inherits the spine's share.
    AddRotation(P::MiddleSpine, {-aim * 0.5f, 0, 0}, 1);
    AddRotation(P::Head, {-aim * 0.5f, 0, 0}, 1);
    AddRotation(P::LeftArm, {-aim * 0.5f, 0, 0}, 1);
    AddRotation(P::RightArm, {-aim * 0.5f, 0, 0}, 1);

    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i]) continue;
        Vector3 position = _bindPosition[i];
        // Only the pelvis is moved; the bones parented under it come down with it.
        if (i == static_cast<std::size_t>(P::Pelvis)) position.y -= CrouchDrop * _crouch;
        const Vector3 offset = _offset[i];
        // Set from the bind pose each frame, never from the current rotation, so errors cannot
        // build up. A zero offset skips the Euler conversion.
        bones[i]->SetLocalPositionAndRotation(
            position, offset == Vector3::zero() ? _bindRotation[i] : _bindRotation[i] * Engine::Quaternion::Euler(offset));
        _offset[i] = Vector3::zero();
    }
}

}  // namespace Korvane::Tessary
