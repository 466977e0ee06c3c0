#include <gtest/gtest.h>

#include <set>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "game/content/CharacterModel.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/HumanoidRig.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"
#include "game/player/EquipmentManager.h"
#include "game/player/VelocityTracker.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

struct PlayerContentTest : testing::Test {
    Korvane::TestSupport::TestPeer peer{Engine::PeerOptions{"test"}};
    Engine::PeerScope scope{peer};
};

TEST_F(PlayerContentTest, EveryCatalogueEntryGetsAHolderThatShowsWhileHeld) {
    int registered = RegisterEquipmentHolderTemplates();
    EXPECT_EQ(registered, static_cast<int>(WeaponDatabase::EquipmentDatabase::Default()->equipments.size()));
    EXPECT_EQ(RegisterEquipmentHolderTemplates(), 0) << "paths that already have a template are left alone";

    auto* player = Engine::SceneObject::Create("Player");
    auto config = WeaponDatabase::EquipmentDatabase::Default()->GetEquipmentConfig("item.heg");
    ASSERT_TRUE(config);
    Engine::SceneObject* item = config->Main.instance()->Instantiate();
    auto* holder = item->GetComponent<EquipmentHolder>();
    ASSERT_NE(holder, nullptr);
    holder->Initialize(*player);
    EXPECT_FALSE(item->activeSelf());
    holder->Hold();
    EXPECT_TRUE(item->activeSelf());
    EXPECT_NE(item->transform().Find("Model"), nullptr);
    holder->UnHold();
    EXPECT_FALSE(item->activeSelf());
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
    auto parts = character->sceneObject().GetComponentsInChildren<BodyPart>(true);
    ASSERT_EQ(parts.size(), static_cast<std::size_t>(BodyPartTypeCount));
    std::set<BodyPartType> seen;
    for (BodyPart* part : parts) {
        EXPECT_TRUE(part->sceneObject().CompareTag("DamageAble")) << part->sceneObject().name();
        EXPECT_EQ(part->sceneObject().name(), ToString(part->bodyPartType));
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
