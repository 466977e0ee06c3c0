#include <gtest/gtest.h>

#include <set>

#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "game/content/EquipmentHolder.h"
#include "game/player/EquipmentManager.h"
#include "game/player/VelocityTracker.h"

namespace Korvane::Tessary {
namespace {

struct PlayerContentTest : testing::Test {
    Engine::Peer peer{Engine::PeerOptions{"test"}};
    Engine::PeerScope scope{peer};
};

TEST_F(PlayerContentTest, TheDefaultLoadoutBuildsFromTheCatalogue) {
    int registered = RegisterEquipmentHolderTemplates();
    EXPECT_EQ(registered, static_cast<int>(WeaponDatabase::EquipmentDatabase::Default()->equipments.size()));
    EXPECT_EQ(RegisterEquipmentHolderTemplates(), 0) << "paths that already have a template are left alone";

    auto* player = Engine::SceneObject::Create("Player");
    auto* manager = player->AddComponent<EquipmentManager>();
    manager->ServerSetEquipment(EquipmentManager::ReadSavedLoadout());
    for (int i = 0; i < 3; ++i) peer.RunFrame(1.f / 60);
    std::vector<EquipmentHolder*> held;
    for (auto& slot : manager->Equipped) {
        ASSERT_TRUE(slot);
        held.push_back(slot->GetComponent<EquipmentHolder>());
        ASSERT_NE(held.back(), nullptr);
        EXPECT_EQ(held.back()->player.get(), player);
    }
    EXPECT_EQ(manager->Equipped[0]->name(), "item.akm");
    EXPECT_TRUE(held[0]->IsHeld && manager->Equipped[0]->activeSelf());
    EXPECT_FALSE(held[1]->IsHeld || manager->Equipped[1]->activeSelf());
    manager->ServerSwitchToThird();
    EXPECT_FALSE(manager->Equipped[0]->activeSelf());
    EXPECT_TRUE(manager->Equipped[2]->activeSelf());
}

TEST_F(PlayerContentTest, VelocityTrackerFollowsTheFrameToFrameMovement) {
    auto* body = Engine::SceneObject::Create("Body");
    auto* tracker = body->AddComponent<VelocityTracker>();
    peer.RunFrame(0.1f);
    EXPECT_EQ(tracker->velocity, Engine::Vector3::zero());
    body->transform().SetPosition({1, 0, -2});
    peer.RunFrame(0.1f);
    EXPECT_NEAR(tracker->velocity.x, 10, 1e-3f);
    EXPECT_NEAR(tracker->velocity.z, -20, 1e-3f);
    peer.RunFrame(0.1f);
    EXPECT_EQ(tracker->velocity, Engine::Vector3::zero());
}

}  // namespace
}  // namespace Korvane::Tessary

#include "engine/anim/Animator.h"
#include "game/content/CharacterModel.h"
#include "game/content/HumanoidRig.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"

namespace Korvane::Tessary {
namespace {

struct CharacterModelTest : PlayerContentTest {
    Character* character = nullptr;
    HumanoidRig* rig = nullptr;
    CharacterModelTest() {
        Engine::Scene::BuildScope build(peer.scene());
        auto* model = BuildCharacterModel(nullptr);
        character = model->GetComponent<Character>();
        rig = model->GetComponent<HumanoidRig>();
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.f / 60) peer.RunFrame(1.f / 60);
    }
    float Pitch(BodyPartType part) const {
        return Engine::Mathf::DeltaAngle(0, rig->Bone(part)->localEulerAngles().x);
    }
};

TEST_F(CharacterModelTest, EveryBodyPartIsADamageableBoneOnce) {
    auto parts = character->gameObject().GetComponentsInChildren<BodyPart>(true);
    ASSERT_EQ(parts.size(), static_cast<std::size_t>(BodyPartTypeCount));
    std::set<BodyPartType> seen;
    for (BodyPart* part : parts) {
        EXPECT_TRUE(part->gameObject().CompareTag("DamageAble")) << part->gameObject().name();
        EXPECT_EQ(part->gameObject().name(), ToString(part->bodyPartType));
        seen.insert(part->bodyPartType);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(BodyPartTypeCount));
    ASSERT_NE(character->RightHand, nullptr);
    EXPECT_GT(rig->Bone(BodyPartType::Head)->position().y, 1.5f);
    EXPECT_NEAR(rig->Bone(BodyPartType::LeftFoot)->position().y, 0.06f, 0.01f);
    EXPECT_TRUE(character->animator->HasParameter("VerAimAngle"));
}

TEST_F(CharacterModelTest, ParametersDriveWalkCrouchFallAndAim) {
    Run(0.5f);
    EXPECT_NEAR(Pitch(BodyPartType::LeftHips), 0, 1e-3f) << "standing still keeps the bind pose";

    character->animator->SetFloat("Vertical", 1);
    float lowest = 0, highest = 0;
    for (int i = 0; i < 120; ++i) {
        peer.RunFrame(1.f / 60);
        lowest = std::min(lowest, Pitch(BodyPartType::LeftHips));
        highest = std::max(highest, Pitch(BodyPartType::LeftHips));
    }
    EXPECT_LT(lowest, -20);
    EXPECT_GT(highest, 20) << "the leg swings both ways over a cycle";

    character->animator->SetFloat("Vertical", 0);
    character->animator->SetBool("IsCrouch", true);
    const float standing = rig->Bone(BodyPartType::Pelvis)->localPosition().y;
    Run(0.5f);
    EXPECT_NEAR(rig->Bone(BodyPartType::Pelvis)->localPosition().y, standing - HumanoidRig::CrouchDrop, 1e-3f);
    EXPECT_NEAR(Engine::Quaternion::Angle(Engine::Quaternion::identity(), rig->Bone(BodyPartType::LeftKnee)->localRotation()), 100, 0.5f);
    character->animator->SetBool("IsCrouch", false);

    character->animator->SetFloat("VerAimAngle", 30);
    Run(0.5f);
    EXPECT_NEAR(Pitch(BodyPartType::MiddleSpine), -15, 1e-2f) << "looking up leans the chest back";

    character->animator->SetBool("IsFalling", true);
    Run(0.5f);
    EXPECT_EQ(character->animator->GetCurrentAnimatorStateInfo().name, "Falling");
    EXPECT_NEAR(Engine::Mathf::DeltaAngle(0, rig->Bone(BodyPartType::RightArm)->localEulerAngles().z), 70, 1);
}

}  // namespace
}  // namespace Korvane::Tessary
