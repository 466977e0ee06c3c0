/*
 * Builds a player body from one table of bones: each entry becomes a scene object under its parent
 * entry's object, with a hit box, a rigid body and, for all but the pelvis, a joint to the
 * parent's body. The loop relies on the table's order, since an entry uses objects made in earlier
 * passes. Once the bones stand, the right hand is hung on the elbow, and the animator, the ragdoll
 * and the character are added to the root and wired together.
 */
#include "game/content/CharacterModel.h"

#include <memory>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "game/content/HumanoidRig.h"
#include "game/player/AdvancedRagdoll.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"
#include "game/player/TagsConstants.h"

namespace Korvane::Tessary {

namespace {

using Engine::Vector3;
using P = BodyPartType;

// The second column is an index into this same table, so inserting or moving an entry means
// renumbering the parents. Offsets add up along the chain: the left foot sits at 0.95 - 0.05 -
// 0.42 - 0.42 = 0.06, and its box, 0.08 high, reaches down to 0.02.
constexpr BoneLayout kBones[] = {
    {P::Pelvis, -1, {0, 0.95f, 0}, {0.32f, 0.2f, 0.2f}, {0, 0.02f, 0}},
    {P::LeftHips, 0, {-0.1f, -0.05f, 0}, {0.14f, 0.42f, 0.15f}, {0, -0.21f, 0}},
    {P::LeftKnee, 1, {0, -0.42f, 0}, {0.12f, 0.4f, 0.13f}, {0, -0.2f, 0}},
    {P::LeftFoot, 2, {0, -0.42f, 0}, {0.12f, 0.08f, 0.26f}, {0, 0.0f, 0.05f}},
    {P::RightHips, 0, {0.1f, -0.05f, 0}, {0.14f, 0.42f, 0.15f}, {0, -0.21f, 0}},
    {P::RightKnee, 4, {0, -0.42f, 0}, {0.12f, 0.4f, 0.13f}, {0, -0.2f, 0}},
    {P::RightFoot, 5, {0, -0.42f, 0}, {0.12f, 0.08f, 0.26f}, {0, 0.0f, 0.05f}},
    {P::MiddleSpine, 0, {0, 0.3f, 0}, {0.4f, 0.44f, 0.22f}, {0, 0.1f, 0}},
    {P::LeftArm, 7, {-0.25f, 0.26f, 0}, {0.11f, 0.28f, 0.11f}, {0, -0.13f, 0}},
    {P::LeftElbow, 8, {0, -0.28f, 0}, {0.1f, 0.26f, 0.1f}, {0, -0.13f, 0}},
    {P::RightArm, 7, {0.25f, 0.26f, 0}, {0.11f, 0.28f, 0.11f}, {0, -0.13f, 0}},
    {P::RightElbow, 10, {0, -0.28f, 0}, {0.1f, 0.26f, 0.1f}, {0, -0.13f, 0}},
    {P::Head, 7, {0, 0.4f, 0}, {0.22f, 0.26f, 0.24f}, {0, 0.1f, 0}},
};

constexpr std::string_view kModelFile = "models/character.glb";

}  // namespace

std::span<const BoneLayout> HumanoidBones() { return kBones; }

Engine::SceneObject* BuildCharacterModel(Engine::Transform* parent) {
    Engine::SceneObject* root = Engine::SceneObject::Create("Character", parent);
    // Indexed by table position, as BoneLayout::parent is, whereas rig->bones is indexed by the
    // BodyPartType value.
    Engine::SceneObject* bones[std::size(kBones)] = {};
    auto* rig = root->AddComponent<HumanoidRig>();
    // The rig and the look come from the character model: a node a bone, at the offsets the animation and
    // the ragdoll's joints use, each with that part's mesh.
    auto model = Engine::Model::LoadAsset(std::string(kModelFile));
    for (std::size_t i = 0; i < std::size(kBones); ++i) {
        const BoneLayout& layout = kBones[i];
        // The parent entry must already be built here; a later one would still be null in bones.
        Engine::Transform* boneParent = layout.parent < 0 ? &root->transform() : &bones[layout.parent]->transform();
        Engine::SceneObject* bone = Engine::SceneObject::Create(std::string(ToString(layout.part)), boneParent);
        // Stays -1 when the model did not load or has no node of that name; the bone then takes
        // the table's offset and gets no mesh, but its collider and joint are made as usual.
        const int node = model ? model->Find(ToString(layout.part)) : -1;
        bone->transform().SetLocalPosition(node >= 0 ? model->nodes()[static_cast<std::size_t>(node)].position : layout.offset);
        bone->SetTag(std::string(TagsConstants::DamageAble));
        bone->AddComponent<BodyPart>(layout.part);
        rig->bones[static_cast<std::size_t>(layout.part)] = &bone->transform();
        bones[i] = bone;
        // The part's mesh on the bone itself, with no transform of its own to keep up.
        if (node >= 0 && model->nodes()[static_cast<std::size_t>(node)].mesh)
            bone->AddComponent<Engine::MeshRenderer>(model->nodes()[static_cast<std::size_t>(node)].mesh,
                                                     Engine::Model::LitMaterial());
        // The hit collider, a query-only trigger while the animator drives the bone (hit by shots and
        // sweeps, tested against nothing); a solid ragdoll part at death.
        auto* body = bone->AddComponent<Engine::Rigidbody>();
        body->SetKinematic(true);
        // The trunk is heavier than the limbs and head: 2 x 12 + 11 x 4 = 68 in total.
        body->SetMass(layout.part == P::Pelvis || layout.part == P::MiddleSpine ? 12.f : 4.f);
        body->SetDrag(0.1f);
        auto* collider = bone->AddComponent<Engine::BoxCollider>();
        collider->SetSize(layout.size);
        collider->SetCenter(layout.centre);
        collider->SetTrigger(true);
        collider->SetQueryOnly(true);
        // The pelvis has no parent bone and so no joint; the other twelve hang from it, directly
        // or through their parents.
        if (layout.parent >= 0) {
            auto* joint = bone->AddComponent<Engine::CharacterJoint>();
            joint->SetConnectedBody(bones[layout.parent]->GetComponent<Engine::Rigidbody>());
            joint->SetLowTwistLimit({-20, 0, 0});
            joint->SetHighTwistLimit({layout.part == P::LeftKnee || layout.part == P::RightKnee ? 100.f : 30.f, 0, 0});
            joint->SetSwing1Limit({30, 0, 0});
            joint->SetSwing2Limit({20, 0, 0});
        }
    }
    // Made after the loop because it needs the elbow's bone. It lies at the lower end of the
    // forearm box, -0.13 - 0.26 / 2 = -0.26, and gets no collider or body of its own.
    Engine::SceneObject* hand = Engine::SceneObject::Create("RightHand", rig->Bone(P::RightElbow));
    hand->transform().SetLocalPosition({0, -0.26f, 0.05f});

    auto* animator = root->AddComponent<Engine::Animator>(HumanoidRig::Controller());
    rig->animator = animator;
    auto* ragdoll = root->AddComponent<AdvancedRagdoll>();
    ragdoll->animator = animator;
    auto* character = root->AddComponent<Character>();
    character->animator = animator;
    character->Ragdoll = ragdoll;
    character->MeshRenderer = bones[0];
    character->RightHand = &hand->transform();
    return root;
}

}  // namespace Korvane::Tessary
