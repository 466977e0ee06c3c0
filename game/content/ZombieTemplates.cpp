#include "game/content/ZombieTemplates.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "game/content/CharacterModel.h"
#include "game/content/ZombieRig.h"
#include "game/modes/Zombie.h"
#include "game/player/PlayerPhysicsLayers.h"
#include "game/player/TagsConstants.h"
#include "netcode/NetworkIdentity.h"

namespace Korvane::Content {

using Engine::SceneObject;
using Engine::Vector3;

namespace {

struct ZombieLook {
    const char* name;
    const char* model;  // under the assets folder
    float scale;        // of the whole body, hit boxes and capsule included
    float speed;        // m/s on the navigation mesh
    float attackDistance;
    ZombieType type;
};

constexpr ZombieLook kNormal{kZombieTemplate, "models/zombie.glb", 1.0f, 2.6f, 1.3f, ZombieType::Normal};
constexpr ZombieLook kBoss{kZombieBossTemplate, "models/zombie_boss.glb", 1.45f, 2.0f, 1.9f, ZombieType::Boss};

bool HasHitBox(Tessary::BodyPartType part) {
    using P = Tessary::BodyPartType;
    switch (part) {
        case P::Pelvis: case P::MiddleSpine: case P::Head: case P::LeftHips: case P::RightHips: case P::LeftArm:
        case P::RightArm: return true;
        default: return false;
    }
}

SceneObject* Build(const ZombieLook& look) {
    Engine::LayerMask::Define(ZombieLayers::Body, ZombieLayers::BodyName);
    auto* root = SceneObject::Create(look.name);
    root->SetTag(std::string(Tessary::TagsConstants::Zombie));
    root->SetLayer(ZombieLayers::Body);
    root->AddComponent<Netcode::NetworkIdentity>();
    root->AddComponent<ZombieTypeTag>()->zombieType = look.type;
    auto* body = root->AddComponent<Engine::Rigidbody>();
    body->SetKinematic(true);
    auto* capsule = root->AddComponent<Engine::CapsuleCollider>();
    capsule->SetRadius(0.35f * look.scale);
    capsule->SetHeightAndCenter(1.8f * look.scale, {0, 0.9f * look.scale, 0});
    auto* agent = root->AddComponent<Engine::NavMeshAgent>();
    agent->SetSpeed(look.speed);
    agent->SetRadius(0.4f * look.scale);
    agent->SetHeight(1.8f * look.scale);
    agent->SetAcceleration(12);
    agent->angularSpeed = 240;

    auto* zombie = root->AddComponent<Zombie>();
    zombie->overlapLayerMask = Tessary::PlayerPhysicsLayers::MovementCapsuleMask;
    zombie->AttackDistance = look.attackDistance;

    // The body: the humanoid bones with the zombie's own meshes, each bone a trigger hit box.
    auto* model = SceneObject::Create("Body", &root->transform());
    model->transform().SetLocalScale(Vector3::one() * look.scale);
    auto* rig = model->AddComponent<ZombieRig>();
    const auto meshes = Engine::Model::LoadAsset(look.model);
    const auto bones = Tessary::HumanoidBones();
    std::vector<SceneObject*> made(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const Tessary::BoneLayout& layout = bones[i];
        Engine::Transform* parent = layout.parent < 0 ? &model->transform() : &made[static_cast<std::size_t>(layout.parent)]->transform();
        auto* bone = SceneObject::Create(std::string(Tessary::ToString(layout.part)), parent);
        bone->transform().SetLocalPosition(layout.offset);
        bone->SetTag(std::string(Tessary::TagsConstants::DamageAble));
        bone->SetLayer(ZombieLayers::Body);
        bone->AddComponent<Tessary::BodyPart>(layout.part);
        const int node = meshes ? meshes->Find(Tessary::ToString(layout.part)) : -1;
        // The part's mesh on the bone itself: an object of its own would be one more transform for every
        // bone of fifty zombies to keep up each frame.
        if (node >= 0 && meshes->nodes()[static_cast<std::size_t>(node)].mesh)
            bone->AddComponent<Engine::MeshRenderer>(meshes->nodes()[static_cast<std::size_t>(node)].mesh,
                                                     Engine::Model::LitMaterial());
        // Hit boxes on the trunk, head, thighs and upper arms only, without bodies, and found by queries
        // alone: fifty zombies of thirteen moving bodies each, or of boxes tested against the town and one
        // another, cost the host's physics more than everything else it does.
        if (HasHitBox(layout.part)) {
            auto* box = bone->AddComponent<Engine::BoxCollider>();
            box->SetSize(layout.size);
            box->SetCenter(layout.centre);
            box->SetTrigger(true);
            box->SetQueryOnly(true);
            zombie->bodyParts.push_back(box);
        }
        rig->bones[static_cast<std::size_t>(layout.part)] = &bone->transform();
        made[i] = bone;
    }
    auto* animator = model->AddComponent<Engine::Animator>(ZombieRig::Controller());
    rig->animator = animator;
    zombie->animator = animator;
    return root;
}

}  // namespace

void RegisterZombieTemplates() {
    Engine::Templates::Register(kZombieTemplate, [] { return Build(kNormal); });
    Engine::Templates::Register(kZombieBossTemplate, [] { return Build(kBoss); });
}

}  // namespace Korvane::Content
