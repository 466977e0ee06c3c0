#include "game/content/CharacterModel.h"

#include <memory>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/content/HumanoidRig.h"
#include "game/player/AdvancedRagdoll.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"
#include "game/player/TagsConstants.h"

namespace Korvane::Tessary {

namespace {

using Engine::Vector3;
using P = BodyPartType;

enum class Cloth { Trousers, Shirt, Skin, Boots };

struct BoneLayout {
    BodyPartType part;
    int parent;       // index into the table, -1 for the model root
    Vector3 offset;   // local position from the parent bone, units
    Vector3 size;     // the bone's box, units
    Vector3 centre;   // the box's centre from the bone
    Cloth cloth;
};

// Feet at y = 0; a body about 1.8 units tall.
constexpr BoneLayout kBones[] = {
    {P::Pelvis, -1, {0, 0.95f, 0}, {0.32f, 0.2f, 0.2f}, {0, 0.02f, 0}, Cloth::Trousers},
    {P::LeftHips, 0, {-0.1f, -0.05f, 0}, {0.14f, 0.42f, 0.15f}, {0, -0.21f, 0}, Cloth::Trousers},
    {P::LeftKnee, 1, {0, -0.42f, 0}, {0.12f, 0.4f, 0.13f}, {0, -0.2f, 0}, Cloth::Trousers},
    {P::LeftFoot, 2, {0, -0.42f, 0}, {0.12f, 0.08f, 0.26f}, {0, 0.0f, 0.05f}, Cloth::Boots},
    {P::RightHips, 0, {0.1f, -0.05f, 0}, {0.14f, 0.42f, 0.15f}, {0, -0.21f, 0}, Cloth::Trousers},
    {P::RightKnee, 4, {0, -0.42f, 0}, {0.12f, 0.4f, 0.13f}, {0, -0.2f, 0}, Cloth::Trousers},
    {P::RightFoot, 5, {0, -0.42f, 0}, {0.12f, 0.08f, 0.26f}, {0, 0.0f, 0.05f}, Cloth::Boots},
    {P::MiddleSpine, 0, {0, 0.3f, 0}, {0.4f, 0.44f, 0.22f}, {0, 0.1f, 0}, Cloth::Shirt},
    {P::LeftArm, 7, {-0.25f, 0.26f, 0}, {0.11f, 0.28f, 0.11f}, {0, -0.13f, 0}, Cloth::Shirt},
    {P::LeftElbow, 8, {0, -0.28f, 0}, {0.1f, 0.26f, 0.1f}, {0, -0.13f, 0}, Cloth::Skin},
    {P::RightArm, 7, {0.25f, 0.26f, 0}, {0.11f, 0.28f, 0.11f}, {0, -0.13f, 0}, Cloth::Shirt},
    {P::RightElbow, 10, {0, -0.28f, 0}, {0.1f, 0.26f, 0.1f}, {0, -0.13f, 0}, Cloth::Skin},
    {P::Head, 7, {0, 0.4f, 0}, {0.22f, 0.26f, 0.24f}, {0, 0.1f, 0}, Cloth::Skin},
};

// Meshes and materials shared by every body of a peer.
struct BodyAssets {
    std::shared_ptr<Engine::Mesh> box[std::size(kBones)];
    std::shared_ptr<Engine::Material> cloth[4];
};

BodyAssets& Assets() {
    BodyAssets& a = Engine::Peer::Current().Statics<BodyAssets>();
    if (!a.cloth[0]) {
        for (std::size_t i = 0; i < std::size(kBones); ++i)
            a.box[i] = std::make_shared<Engine::Mesh>(Engine::MeshBuilder::Box(kBones[i].size));
        a.cloth[static_cast<int>(Cloth::Trousers)] = Engine::Material::Create({0.25f, 0.3f, 0.22f, 1});
        a.cloth[static_cast<int>(Cloth::Shirt)] = Engine::Material::Create({0.45f, 0.42f, 0.3f, 1});
        a.cloth[static_cast<int>(Cloth::Skin)] = Engine::Material::Create({0.85f, 0.66f, 0.52f, 1});
        a.cloth[static_cast<int>(Cloth::Boots)] = Engine::Material::Create({0.15f, 0.12f, 0.1f, 1});
    }
    return a;
}

}  // namespace

Engine::SceneObject* BuildCharacterModel(Engine::Transform* parent) {
    Engine::SceneObject* root = Engine::SceneObject::Create("Character", parent);
    Engine::SceneObject* bones[std::size(kBones)] = {};
    auto* rig = root->AddComponent<HumanoidRig>();
    BodyAssets& assets = Assets();
    for (std::size_t i = 0; i < std::size(kBones); ++i) {
        const BoneLayout& layout = kBones[i];
        Engine::Transform* boneParent = layout.parent < 0 ? &root->transform() : &bones[layout.parent]->transform();
        Engine::SceneObject* bone = Engine::SceneObject::Create(std::string(ToString(layout.part)), boneParent);
        bone->transform().SetLocalPosition(layout.offset);
        bone->SetTag(std::string(TagsConstants::DamageAble));
        bone->AddComponent<BodyPart>(layout.part);
        rig->bones[static_cast<std::size_t>(layout.part)] = &bone->transform();
        bones[i] = bone;
        Engine::SceneObject* mesh = Engine::SceneObject::Create(bone->name() + "_Mesh", &bone->transform());
        mesh->transform().SetLocalPosition(layout.centre);
        mesh->AddComponent<Engine::MeshRenderer>(assets.box[i], assets.cloth[static_cast<int>(layout.cloth)]);
        // The hit collider, a query-only trigger while the animator drives the bone (hit by shots and
        // sweeps, tested against nothing); a solid ragdoll part at death.
        auto* body = bone->AddComponent<Engine::Rigidbody>();
        body->SetKinematic(true);
        body->SetMass(layout.part == P::Pelvis || layout.part == P::MiddleSpine ? 12.f : 4.f);
        body->SetDrag(0.1f);
        auto* collider = bone->AddComponent<Engine::BoxCollider>();
        collider->SetSize(layout.size);
        collider->SetCenter(layout.centre);
        collider->SetTrigger(true);
        collider->SetQueryOnly(true);
        if (layout.parent >= 0) {
            auto* joint = bone->AddComponent<Engine::CharacterJoint>();
            joint->SetConnectedBody(bones[layout.parent]->GetComponent<Engine::Rigidbody>());
            joint->SetLowTwistLimit({-20, 0, 0});
            joint->SetHighTwistLimit({layout.part == P::LeftKnee || layout.part == P::RightKnee ? 100.f : 30.f, 0, 0});
            joint->SetSwing1Limit({30, 0, 0});
            joint->SetSwing2Limit({20, 0, 0});
        }
    }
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
