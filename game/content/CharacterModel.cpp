#include "game/content/CharacterModel.h"

#include "engine/anim/Animator.h"
#include "game/content/HumanoidRig.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"
#include "game/player/TagsConstants.h"

namespace Korvane::Tessary {

namespace {

using Engine::Vector3;
using P = BodyPartType;

struct BoneSpec {
    BodyPartType part;
    int parent;       // index into the table, -1 for the model root
    Vector3 offset;   // local position from the parent bone, units
};

// Feet at y = 0; a body about 1.8 units tall.
constexpr BoneSpec kBones[] = {
    {P::Pelvis, -1, {0, 0.95f, 0}},
    {P::LeftHips, 0, {-0.1f, -0.05f, 0}},
    {P::LeftKnee, 1, {0, -0.42f, 0}},
    {P::LeftFoot, 2, {0, -0.42f, 0}},
    {P::RightHips, 0, {0.1f, -0.05f, 0}},
    {P::RightKnee, 4, {0, -0.42f, 0}},
    {P::RightFoot, 5, {0, -0.42f, 0}},
    {P::MiddleSpine, 0, {0, 0.3f, 0}},
    {P::LeftArm, 7, {-0.22f, 0.22f, 0}},
    {P::LeftElbow, 8, {0, -0.28f, 0}},
    {P::RightArm, 7, {0.22f, 0.22f, 0}},
    {P::RightElbow, 10, {0, -0.28f, 0}},
    {P::Head, 7, {0, 0.38f, 0}},
};

}  // namespace

Engine::SceneObject* BuildCharacterModel(Engine::Transform* parent) {
    Engine::SceneObject* root = Engine::SceneObject::Create("Character", parent);
    Engine::SceneObject* bones[std::size(kBones)] = {};
    auto* rig = root->AddComponent<HumanoidRig>();
    for (std::size_t i = 0; i < std::size(kBones); ++i) {
        const BoneSpec& spec = kBones[i];
        Engine::Transform* boneParent = spec.parent < 0 ? &root->transform() : &bones[spec.parent]->transform();
        Engine::SceneObject* bone = Engine::SceneObject::Create(std::string(ToString(spec.part)), boneParent);
        bone->transform().SetLocalPosition(spec.offset);
        bone->SetTag(std::string(TagsConstants::DamageAble));
        bone->AddComponent<BodyPart>(spec.part);
        rig->bones[static_cast<std::size_t>(spec.part)] = &bone->transform();
        bones[i] = bone;
    }
    Engine::SceneObject* hand = Engine::SceneObject::Create("RightHand", rig->Bone(P::RightElbow));
    hand->transform().SetLocalPosition({0, -0.26f, 0.05f});

    auto* animator = root->AddComponent<Engine::Animator>(HumanoidRig::Controller());
    rig->animator = animator;
    auto* character = root->AddComponent<Character>();
    character->animator = animator;
    character->MeshRenderer = bones[0];
    character->RightHand = &hand->transform();
    return root;
}

}  // namespace Korvane::Tessary
