/*
 * Describes a gun's animations in code and builds the arms they move. While a state plays, its
 * pose function turns the state's time into offsets and adds them, weighted, to the rig found on
 * the animator's object. The rig's LateUpdate puts the sums on top of the bind pose and clears
 * them, so blended states and both layers combine by plain addition, and every pose has to be
 * added anew each frame. Controller sets the lengths, transitions and events; several event times
 * have to agree with the curves in the pose functions.
 */
#include "game/weapons/FirstPersonArms.h"

#include <cmath>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/weapons/AnimationEventRelays.h"
#include "game/weapons/AudioEffectAnimEvent.h"
#include "game/weapons/WeaponModels.h"

namespace Korvane {

using Engine::AnimatorConditionMode;
using Engine::AnimatorStateInfo;
using Engine::Quaternion;
using Engine::Vector3;
using Rig = FirstPersonArmsRig;
using Tessary::FireType;
using Tessary::ReloadType;

namespace {

constexpr float TwoPi = 2 * Engine::Mathf::PI;
constexpr const char* SoundEvent = "AEEvent";  // AudioEffectAnimEvent's, with the step's index

// The rig must sit on the same object as the animator; without one the pose functions do nothing.
Rig* RigOf(Engine::Animator& animator) { return animator.sceneObject().GetComponent<Rig>(); }

float Smooth(float t) {
    // The clamp lets callers pass a time beyond 1. The curve is flat at both ends, so movements
    // start and stop softly: 0.25 gives 0.0625 * 2.5, about 0.16.
    t = Engine::Mathf::Clamp01(t);
    return t * t * (3 - 2 * t);
}
// 0 → 1 over [a, b], 1 until c, back to 0 over [c, d].
float Envelope(float t, float a, float b, float c, float d) {
    // Returning 0 outside (a, d) first also means that neither division can have a zero divisor.
    // With 0, 0.15, 0.85, 1, time 0.075 is halfway up and gives 0.5, as does 0.925 on the way
    // down.
    if (t <= a || t >= d) return 0;
    if (t < b) return Smooth((t - a) / (b - a));
    if (t <= c) return 1;
    return 1 - Smooth((t - c) / (d - c));
}
// The fraction of the current pass, for looping states: 2.25 gives 0.25. A one-shot state can't
// use it, since its end at 1 would wrap to 0 and show the start again.
float Pass(const AnimatorStateInfo& info) { return info.normalizedTime - std::floor(info.normalizedTime); }

// Breathing, and a figure-of-eight bob that grows with walking speed.
void PoseIdle(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    Rig* rig = RigOf(animator);
    if (!rig) return;
    const float speed = Engine::Mathf::Clamp01(animator.GetFloat("HorizontalSpeed") / 5.f);
    const float breath = std::sin(Pass(info) * TwoPi);
    // The phase belongs to the rig, not to a state, so Idle and Run swing in step while one blends
    // into the other.
    const float s = std::sin(rig->walkPhase() * TwoPi), c = std::cos(rig->walkPhase() * 2 * TwoPi);
    rig->AddOffset(Rig::Weapon, {s * 0.012f * speed, 0.002f * breath - std::fabs(c) * 0.01f * speed, 0},
                   {0.4f * breath, 0, s * 1.5f * speed}, weight);
    // A second call simply adds to the first; the weapon trails a little against the strafe, by
    // 0.02 at a strafe speed of 5.
    rig->AddOffset(Rig::Weapon, {-animator.GetFloat("StrafeWalkSpeed") * 0.004f, 0, 0}, {}, weight);
}

// Weapon swung down and across the chest.
void PoseRun(Engine::Animator& animator, const AnimatorStateInfo&, float weight) {
    Rig* rig = RigOf(animator);
    if (!rig) return;
    const float s = std::sin(rig->walkPhase() * TwoPi);
    // The carry pose itself doesn't depend on speed; the transition's weight brings it in and out.
    rig->AddOffset(Rig::Weapon, {-0.06f + s * 0.02f, -0.05f - std::fabs(s) * 0.015f, -0.03f}, {12, -35, 18}, weight);
}

void PosePullOut(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    if (Rig* rig = RigOf(animator)) {
        // Starts fully lowered and reaches the hold, where all offsets are 0, at the end of the
        // state.
        const float away = 1 - Smooth(info.normalizedTime);
        rig->AddOffset(Rig::Weapon, {0, -0.25f * away, -0.05f * away}, {45 * away, 0, -10 * away}, weight);
    }
}

void PosePutAway(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    if (Rig* rig = RigOf(animator)) {
        // The same curve as PosePullOut run the other way. Keep their offsets equal, so that
        // drawing begins in the pose in which putting away ended.
        const float away = Smooth(info.normalizedTime);
        rig->AddOffset(Rig::Weapon, {0, -0.25f * away, -0.05f * away}, {45 * away, 0, -10 * away}, weight);
    }
}

// Tilt the gun, drop the left hand to the magazine, take it away and bring a new one, tilt back.
void PoseMagazineReload(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    Rig* rig = RigOf(animator);
    if (!rig) return;
    const float t = std::fmin(info.normalizedTime, 1.f);
    const float tilt = Envelope(t, 0, 0.15f, 0.85f, 1);
    rig->AddOffset(Rig::Weapon, {0.02f * tilt, 0.03f * tilt, 0}, {-8 * tilt, 10 * tilt, 30 * tilt}, weight);
    // The two hand curves are nested: `reach` is already full when `away` starts at 0.3 and stays
    // full until `away` is over at 0.65. At 0.45 both are 1 and the hand is offset by (-0.03,
    // -0.32, -0.3).
    const float reach = Envelope(t, 0.1f, 0.25f, 0.7f, 0.85f);
    const float away = Envelope(t, 0.3f, 0.4f, 0.5f, 0.65f);
    rig->AddOffset(Rig::LeftHand, Vector3{0.05f, -0.12f, -0.2f} * reach + Vector3{-0.08f, -0.2f, -0.1f} * away,
                   {20 * reach, 0, 0}, weight);
}

// One shell: the left hand comes up from the belt to the loading port and pushes it in.
void PoseShellInsert(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    Rig* rig = RigOf(animator);
    if (!rig) return;
    // The tilt has no curve of its own because this state loops: it has to hold from shell to
    // shell, and the transitions blend it in and out.
    rig->AddOffset(Rig::Weapon, {0.03f, 0.04f, 0}, {-10, 15, 35}, weight);
    const float t = Pass(info);
    // The hand is at the port at 0.6 and back at the belt at 1, where the next pass starts. The
    // insert events in Controller also fire at 0.6, so move them together.
    const float up = t < 0.6f ? Smooth(t / 0.6f) : 1 - Smooth((t - 0.6f) / 0.4f);
    const Vector3 belt{-0.05f, -0.22f, -0.35f}, port{0.02f, -0.06f, -0.3f};
    rig->AddOffset(Rig::LeftHand, Vector3::Lerp(belt, port, up), {30 * (1 - up), 0, 20}, weight);
}

// A short settle from the reload tilt back to the hold.
void PoseReloadInterrupt(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    if (Rig* rig = RigOf(animator)) {
        const float left = 1 - Smooth(info.normalizedTime);
        // The offsets at the start match the fixed tilt of PoseShellInsert, so the gun doesn't
        // jump when an insert is cut short.
        rig->AddOffset(Rig::Weapon, Vector3{0.03f, 0.04f, 0} * left, Vector3{-10, 15, 35} * left, weight);
    }
}

// The right hand works the bolt: up, back, forward, down.
void PoseBolt(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    Rig* rig = RigOf(animator);
    if (!rig) return;
    const float t = std::fmin(info.normalizedTime, 1.f);
    const float lift = Envelope(t, 0.05f, 0.2f, 0.75f, 0.9f);
    // Pulling back runs from 0.2 to 0.7, entirely while `lift` is full (0.2 to 0.75), so the
    // handle never moves back or forward unless it is up.
    const float back = Envelope(t, 0.2f, 0.4f, 0.5f, 0.7f);
    rig->AddOffset(Rig::Weapon, {0, 0.01f * lift, 0}, {-4 * lift, 0, 10 * lift}, weight);
    rig->AddOffset(Rig::RightHand, {0.03f * lift, 0.06f * lift, -0.1f * back}, {0, 0, -40 * lift}, weight);
}

// Back and up at once, then settling.
void PoseHipFire(Engine::Animator& animator, const AnimatorStateInfo& info, float weight) {
    if (Rig* rig = RigOf(animator)) {
        // The kick is at its strongest at time 0 with no rise. Halfway through, the pitch of -7
        // degrees is down to -3.5.
        const float k = 1 - Smooth(info.normalizedTime);
        rig->AddOffset(Rig::Weapon, {0, 0.008f * k, -0.05f * k}, {-7 * k, 0, 0}, weight);
    }
}

Engine::AnimatorState State(const char* name, float length, bool loop,
                            std::function<void(Engine::Animator&, const AnimatorStateInfo&, float)> pose) {
    Engine::AnimatorState s;
    s.name = name;
    s.length = length;
    s.loop = loop;
    s.pose = std::move(pose);
    return s;
}

Engine::AnimatorStateEvent Event(float at, const char* message, std::any argument = {}) {
    return {at, message, std::move(argument)};
}

// Shared meshes and materials of the arms, one set per peer.
struct ArmsAssets {
    std::shared_ptr<Engine::Mesh> right, left, shell;
    std::shared_ptr<Engine::Material> material;
};

constexpr Engine::Color Skin{0.82f, 0.62f, 0.48f, 1};
constexpr Engine::Color Sleeve{0.3f, 0.34f, 0.24f, 1};
constexpr Engine::Color Glove{0.14f, 0.13f, 0.12f, 1};

// An arm from the hand (at the origin) back to the elbow and shoulder at `elbow`: glove, forearm, sleeve.
Engine::Mesh ArmMesh(Vector3 elbow) {
    const Engine::Mesh box = Engine::MeshBuilder::Box();
    const Vector3 along = elbow.normalized();
    const float length = elbow.magnitude();
    // Turns the boxes' z axis along the arm, so the third size of each part is its length.
    const Quaternion r = Quaternion::LookRotation(along);
    // The parts point at the local `box`, so they must be merged before it goes out of scope. With
    // L as the elbow's distance, the forearm ends at 0.05 + 0.5 L and the first sleeve part starts
    // at 0.05 + 0.475 L; the overlap hides the seam.
    std::vector<Engine::MeshPart> p = {
        {&box, Vector3::zero(), r, {0.07f, 0.085f, 0.1f}, Glove},
        {&box, along * (0.05f + length * 0.25f), r, {0.065f, 0.07f, length * 0.5f}, Skin},
        {&box, along * (0.05f + length * 0.75f), r, {0.085f, 0.09f, length * 0.55f}, Sleeve},
        {&box, along * (0.1f + length * 1.25f), r, {0.1f, 0.1f, length * 0.6f}, Sleeve},
    };
    return Engine::MeshBuilder::Merge(p);
}

ArmsAssets& Assets() {
    ArmsAssets& a = Engine::Peer::Current().Statics<ArmsAssets>();
    // The material is created last and doubles as the mark that the set is complete, so keep it at
    // the end of this block.
    if (!a.material) {
        a.right = std::make_shared<Engine::Mesh>(ArmMesh({0.1f, -0.16f, -0.3f}));
        a.left = std::make_shared<Engine::Mesh>(ArmMesh({-0.16f, -0.2f, -0.32f}));
        const Engine::Mesh tube = Engine::MeshBuilder::Cylinder(0.012f, 0.07f, 10);
        const Engine::Mesh box = Engine::MeshBuilder::Box();
        // The tube's end lies at 0.035 from its middle. The base box spans 0.031 to 0.043 on that
        // side, so it overlaps the tube and leaves no gap.
        std::vector<Engine::MeshPart> shell = {
            {&tube, Vector3::zero(), Quaternion::Euler(90, 0, 0), Vector3::one(), {0.7f, 0.12f, 0.1f, 1}},
            {&box, {0, 0, -0.037f}, Quaternion::identity(), {0.026f, 0.026f, 0.012f}, {0.8f, 0.65f, 0.25f, 1}},
        };
        a.shell = std::make_shared<Engine::Mesh>(Engine::MeshBuilder::Merge(shell));
        a.material = Engine::Material::Create(Engine::Color::white());
    }
    return a;
}

}  // namespace

std::shared_ptr<const Engine::AnimatorController> Rig::Controller(ReloadType reload, FireType fire, float reloadSeconds) {
    auto c = std::make_shared<Engine::AnimatorController>();
    using T = Engine::AnimatorParameterType;
    // "Reload" changes type with the gun, and whoever sets it must match: a trigger is used up by
    // one transition, while loading shell by shell has to go on until the bool is cleared.
    c->parameters = {{"IsGrounded", T::Bool, 1}, {"HorizontalSpeed", T::Float}, {"StrafeWalkSpeed", T::Float},
                     {"IsSprinting", T::Bool},   {"HoldWeapon", T::Trigger},   {"UnHoldWeapon", T::Trigger},
                     {"BoltAction", T::Trigger},
                     {"Reload", reload == ReloadType::InsertOneByOne ? T::Bool : T::Trigger}};
    Engine::AnimatorLayer base;
    // A fresh controller starts by drawing the weapon, without needing the "HoldWeapon" trigger.
    base.defaultState = "PullOut";
    base.states = {State("Idle", 3.f, true, PoseIdle), State("Run", 1.f, true, PoseRun),
                   State("PullOut", PullOutSeconds, false, PosePullOut), State("PutAway", 0.25f, false, PosePutAway),
                   State("ReloadInterrupt", 0.25f, false, PoseReloadInterrupt)};
    using M = AnimatorConditionMode;
    // Rows with an empty source apply from any state. PutAway has no row that leaves it by itself,
    // so the weapon stays lowered until a trigger moves it on. No row leads to ReloadInterrupt
    // either; it is entered by playing the state directly.
    base.transitions = {
        {"", "PullOut", {{M::If, "HoldWeapon"}}, false, 1, 0.05f, true},
        {"", "PutAway", {{M::If, "UnHoldWeapon"}}, false, 1, 0.05f, true},
        {"PullOut", "Idle", {}, true, 1, 0.1f},
        {"ReloadInterrupt", "Idle", {}, true, 1, 0.05f},
        {"Idle", "Run", {{M::If, "IsSprinting"}}, false, 1, 0.2f},
        {"Run", "Idle", {{M::IfNot, "IsSprinting"}}, false, 1, 0.2f},
    };
    if (reload == ReloadType::ReplaceMag) {
        // The minimum keeps a reload time of 0 from making a state without length.
        Engine::AnimatorState mag = State("Reload", std::fmax(reloadSeconds, 0.1f), false, PoseMagazineReload);
        base.states.push_back(mag);
        base.transitions.push_back({"", "Reload", {{M::If, "Reload"}}, false, 1, 0.1f, true});
        base.transitions.push_back({"Reload", "Idle", {}, true, 1, 0.1f});
    } else {
        Engine::AnimatorState insert = State("ReloadInsert", ShellInsertSeconds, true, PoseShellInsert);
        // Times are fractions of a pass, so with 0.5 s per shell the insert comes at 0.3 s. The
        // shell is shown before it and hidden just after, once the hand has reached the port. The
        // int{} matters: std::any keeps the exact type, so an enum stored as such could not be
        // read back as int.
        insert.events = {Event(0.05f, M4ShotgunAnimEvent::EventMessage, 1),
                         Event(0.6f, AnimEvent_OnInsertOneBullet::EventMessage),
                         Event(0.6f, SoundEvent, int{Tessary::AudioEffectAnimEvent::ShellStep}),
                         Event(0.62f, M4ShotgunAnimEvent::EventMessage, 0)};
        base.states.push_back(insert);
        // Entered only from Idle and Run. The bool stays set, so a row from any state would also
        // cut into PutAway or the bolt.
        base.transitions.push_back({"Idle", "ReloadInsert", {{M::If, "Reload"}}, false, 1, 0.15f});
        base.transitions.push_back({"Run", "ReloadInsert", {{M::If, "Reload"}}, false, 1, 0.15f});
        // Has no exit time: clearing the bool starts the way back to Idle at once, even in the
        // middle of a pass.
        base.transitions.push_back({"ReloadInsert", "Idle", {{M::IfNot, "Reload"}}, false, 1, 0.2f});
    }
    if (fire == FireType::boltAction) {
        Engine::AnimatorState bolt = State("BoltAction", BoltSeconds, false, PoseBolt);
        // Fires at 0.05, the moment the hand starts to lift in PoseBolt.
        bolt.events = {Event(0.05f, SoundEvent, int{Tessary::AudioEffectAnimEvent::BoltStep})};
        base.states.push_back(bolt);
        base.transitions.push_back({"", "BoltAction", {{M::If, "BoltAction"}}, false, 1, 0.05f, true});
        base.transitions.push_back({"BoltAction", "Idle", {}, true, 1, 0.1f});
    }
    Engine::AnimatorLayer fireLayer;
    fireLayer.name = "Fire";
    fireLayer.defaultState = "Empty";
    // Empty and AimFire have no pose and add nothing, so a shot while aiming leaves the sight
    // picture still. Both fire states fall back to Empty by themselves after one pass.
    fireLayer.states = {State("Empty", 1.f, true, nullptr), State("HipFire", 0.14f, false, PoseHipFire),
                        State("AimFire", 0.14f, false, nullptr)};
    fireLayer.transitions = {{"HipFire", "Empty", {}, true, 1, 0.02f}, {"AimFire", "Empty", {}, true, 1, 0.02f}};
    // The order sets the layer indexes, base 0 and fire 1. Both locals are moved from here and
    // must not be used afterwards.
    c->layers = {std::move(base), std::move(fireLayer)};
    return c;
}

void Rig::AddOffset(Part part, Vector3 position, Vector3 eulerDegrees, float weight) {
    // Angles are summed per axis rather than composed as rotations, so the order of the calls
    // doesn't matter. Run at weight 0.5 adds (6, -17.5, 9) degrees.
    _position[part] += position * weight;
    _euler[part] += eulerDegrees * weight;
}

void Rig::Awake() {
    for (int i = 0; i < PartCount; ++i) {
        // All offsets are relative to the pose read here, so the parts must be assigned and at
        // rest by now; an empty slot is skipped.
        if (!parts[i]) continue;
        _bindPosition[i] = parts[i]->localPosition();
        _bindRotation[i] = parts[i]->localRotation();
    }
}

void Rig::Update() {
    auto* animator = sceneObject().GetComponent<Engine::Animator>();
    const float speed = animator ? animator->GetFloat("HorizontalSpeed") : 0.f;
    // Adds up distance instead of multiplying time by speed, so a change of speed alters the pace
    // without a jump in the swing. At speed 5 this makes 2.75 passes per second.
    _walkPhase = Engine::Mathf::Repeat(_walkPhase + speed * StepsPerMeter * Engine::Time::deltaTime(), 1.f);
}

void Rig::LateUpdate() {
    auto* animator = sceneObject().GetComponent<Engine::Animator>();
    const bool animated = animator && animator->enabled();
    for (int i = 0; i < PartCount; ++i) {
        if (parts[i]) {
            // With the animator missing or disabled the part returns to its bind pose instead of
            // freezing in the last one.
            parts[i]->SetLocalPosition(_bindPosition[i] + (animated ? _position[i] : Vector3::zero()));
            parts[i]->SetLocalRotation(_bindRotation[i] * Quaternion::Euler(animated ? _euler[i] : Vector3::zero()));
        }
        // Cleared even for an empty slot or a disabled animator; otherwise the offsets would pile
        // up and show later as one large jump.
        _position[i] = Vector3::zero();
        _euler[i] = Vector3::zero();
    }
}

FirstPersonArms BuildFirstPersonArms(Engine::Transform* parent, const WeaponModel& model) {
    ArmsAssets& assets = Assets();
    FirstPersonArms arms;
    arms.root = Engine::SceneObject::Create("Arms", parent);
    Engine::SceneObject* weapon = Engine::SceneObject::Create("WeaponPose", &arms.root->transform());
    arms.weapon = &weapon->transform();
    if (model.root) model.root->transform().SetParent(arms.weapon, false);

    // The arms hang under the weapon part, so weapon offsets carry both hands along and the hand
    // offsets come on top.
    arms.arms = Engine::SceneObject::Create("ArmMeshes", arms.weapon);
    // The right hand holds the grip and rides with the weapon unless the bolt moves it.
    Engine::SceneObject* right = Engine::SceneObject::Create("RightHand", &arms.arms->transform());
    right->transform().SetLocalPosition({0.005f, -0.05f, -0.005f});
    right->AddComponent<Engine::MeshRenderer>(assets.right, assets.material);
    Engine::SceneObject* left = Engine::SceneObject::Create("LeftHand", &arms.arms->transform());
    // The foregrip can be used as it is, because the model and the arm meshes share the weapon
    // part as parent.
    left->transform().SetLocalPosition(model.foregrip + Vector3{-0.01f, -0.02f, 0});
    left->AddComponent<Engine::MeshRenderer>(assets.left, assets.material);
    // As a child of the left hand the shell follows it from belt to port; it starts hidden until
    // it is wanted.
    arms.shell = Engine::SceneObject::Create("Shell", &left->transform());
    arms.shell->transform().SetLocalPosition({0.03f, 0.04f, 0.02f});
    arms.shell->AddComponent<Engine::MeshRenderer>(assets.shell, assets.material);
    arms.shell->SetActive(false);

    // The rig goes on the root, and the Animator has to join it there, since each looks for the
    // other on its own object.
    auto* rig = arms.root->AddComponent<Rig>();
    rig->parts[Rig::Weapon] = arms.weapon;
    rig->parts[Rig::LeftHand] = &left->transform();
    rig->parts[Rig::RightHand] = &right->transform();
    return arms;
}

}  // namespace Korvane
