/*
 * Steps a private peer frame by frame and reads the resulting transforms, joints and animator
 * state back, so the numbers below follow from frame time rather than the wall clock. The first
 * fixture supplies the peer. The second adds one built character and helpers that run frames and
 * read bone pitch. Animation tests set a parameter first, run frames, then look at the bones,
 * because a pose changes only when a frame runs. The ragdoll test compares a joint with a
 * straight-line blend at chosen moments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "engine/anim/Animator.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Rigidbody.h"
#include "game/content/CharacterModel.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/HumanoidRig.h"
#include "game/player/AdvancedRagdoll.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"
#include "game/player/EquipmentManager.h"
#include "game/player/VelocityTracker.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Tessary {
namespace {

// Member order matters: the scope takes a reference to the peer, so the peer must be constructed
// first, and it is destroyed last.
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
    // Initialize leaves the item hidden; from here on only Hold and UnHold are expected to switch
    // it.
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
    // This frame gives the tracker a position to measure from, and a body that has not moved must
    // report zero.
    peer.RunFrame(0.1f);
    EXPECT_EQ(tracker->velocity, Engine::Vector3::zero());
    // Moving 1 and -2 units within a 0.1 s frame gives 1 / 0.1 = 10 and -2 / 0.1 = -20.
    body->transform().SetPosition({1, 0, -2});
    peer.RunFrame(0.1f);
    EXPECT_NEAR(tracker->velocity.x, 10, 1e-3f);
    EXPECT_NEAR(tracker->velocity.z, -20, 1e-3f);
    // One frame without movement must bring the velocity to exactly zero, so a smoothed or
    // averaged value would fail here.
    peer.RunFrame(0.1f);
    EXPECT_EQ(tracker->velocity, Engine::Vector3::zero());
}

}  // namespace

namespace {

struct CharacterModelTest : PlayerContentTest {
    Character* character = nullptr;
    HumanoidRig* rig = nullptr;
    // The base fixture is complete before this body runs, so the peer's scene can be used. The
    // build scope closes when the constructor returns, ahead of the first frame.
    CharacterModelTest() {
        Engine::Scene::BuildScope build(peer.scene());
        auto* model = BuildCharacterModel(nullptr);
        character = model->GetComponent<Character>();
        rig = model->GetComponent<HumanoidRig>();
    }
    // Steps whole frames, so Run(0.5f) is about 30 of them; rounding in the float sum may add one
    // more.
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.f / 60) peer.RunFrame(1.f / 60);
    }
    // DeltaAngle gives a signed angle, so an Euler reading of 345 comes back as -15 and can be
    // compared around zero.
    float Pitch(BodyPartType part) const {
        return Engine::Mathf::DeltaAngle(0, rig->Bone(part)->localEulerAngles().x);
    }
    // The left hip's lowest and highest pitch over two seconds of frames.
    std::pair<float, float> LeftHipSwing() {
        // Both ends start at the bind pitch of 0, so a leg that swings one way only leaves the
        // other end at 0 and fails the callers' checks.
        float lowest = 0, highest = 0;
        for (int i = 0; i < 120; ++i) {
            peer.RunFrame(1.f / 60);
            lowest = std::min(lowest, Pitch(BodyPartType::LeftHips));
            highest = std::max(highest, Pitch(BodyPartType::LeftHips));
        }
        return {lowest, highest};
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
    // The list already has BodyPartTypeCount entries, so a set of the same size proves that no
    // type occurs twice.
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
    const auto [lowest, highest] = LeftHipSwing();
    EXPECT_LT(lowest, -20);
    EXPECT_GT(highest, 20) << "the leg swings both ways over a cycle";

    character->animator->SetFloat("Vertical", 0);
    character->animator->SetBool("IsCrouch", true);
    // Read after IsCrouch is set but before another frame runs, so this is still the uncrouched
    // height.
    const float standing = rig->Bone(BodyPartType::Pelvis)->localPosition().y;
    Run(0.5f);
    EXPECT_NEAR(rig->Bone(BodyPartType::Pelvis)->localPosition().y, standing - HumanoidRig::CrouchDrop, 1e-3f);
    // The angle from identity measures the whole knee bend whatever its axis, but it carries no
    // sign.
    EXPECT_NEAR(Engine::Quaternion::Angle(Engine::Quaternion::identity(), rig->Bone(BodyPartType::LeftKnee)->localRotation()), 100, 0.5f);
    character->animator->SetBool("IsCrouch", false);

    // The crouch was cleared just above without running a frame, so this half second both stands
    // the body up and applies the aim.
    character->animator->SetFloat("VerAimAngle", 30);
    Run(0.5f);
    // The chest takes half the aim angle with the sign reversed: 30 gives -15.
    EXPECT_NEAR(Pitch(BodyPartType::MiddleSpine), -15, 1e-2f) << "looking up leans the chest back";

    character->animator->SetBool("IsFalling", true);
    Run(0.5f);
    EXPECT_EQ(character->animator->GetCurrentAnimatorStateInfo().name, "Falling");
    EXPECT_NEAR(Engine::Mathf::DeltaAngle(0, rig->Bone(BodyPartType::RightArm)->localEulerAngles().z), 70, 1);
}

TEST_F(CharacterModelTest, AReplacedControllerIsReadAtItsOwnParameterPlaces) {
    // The same parameters in the opposite order: places kept from the first controller would read others.
    auto reversed = std::make_shared<Engine::AnimatorController>(*HumanoidRig::Controller());
    // Only the copy is reversed; the controller that HumanoidRig supplies keeps its order for
    // other users.
    std::reverse(reversed->parameters.begin(), reversed->parameters.end());
    // The rig has to run on the first controller before the swap, otherwise it would hold no
    // earlier places that could go stale.
    Run(0.1f);
    character->animator->SetController(reversed);
    character->animator->SetFloat("VerAimAngle", 30);
    character->animator->SetFloat("Vertical", 1);
    // Aim and walk are set together here, so the swing and the chest lean must both come from the
    // right parameters at once.
    const auto [lowest, highest] = LeftHipSwing();
    EXPECT_LT(lowest, -20);
    EXPECT_GT(highest, 20);
    EXPECT_NEAR(Pitch(BodyPartType::MiddleSpine), -15, 1e-2f);
    character->animator->SetFloat("Vertical", 0);
    character->animator->SetBool("IsCrouch", true);
    const float standing = rig->Bone(BodyPartType::Pelvis)->localPosition().y;
    Run(0.5f);
    EXPECT_NEAR(rig->Bone(BodyPartType::Pelvis)->localPosition().y, standing - HumanoidRig::CrouchDrop, 1e-3f);
    // IsCrouch and the aim angle are still set, so the falling arm pose has to win with both of
    // them active.
    character->animator->SetBool("IsFalling", true);
    Run(0.5f);
    EXPECT_NEAR(Engine::Mathf::DeltaAngle(0, rig->Bone(BodyPartType::RightArm)->localEulerAngles().z), 70, 1)
        << "a falling body throws its arms out rather than holding the gun";
}

// At death each joint starts almost free (±177 degrees) and closes to its authored limits over 0.3 s while
// its anchor slides from where the pose left the bone back to the authored anchor; then both are restored.
TEST_F(CharacterModelTest, RagdollJointsEaseInFromFreeLimitsAndAreRestored) {
    Run(0.1f);
    const RigidComponent* knee = nullptr;
    // The joint is tested first because a rigid may have none, and the line after next
    // dereferences it.
    for (const RigidComponent& bone : character->Ragdoll->rigids())
        if (bone.Joint && bone.RigidBody->sceneObject().name() == "LeftKnee") knee = &bone;
    ASSERT_NE(knee, nullptr);
    Engine::CharacterJoint& joint = *knee->Joint;
    const Engine::Vector3 authoredAnchor = knee->ConnectedAnchorDefault;
    // The animated pose left the knee away from where the joint was authored.
    knee->RigidBody->transform().SetLocalPosition(knee->RigidBody->transform().localPosition() + Engine::Vector3{0.1f, 0, 0});
    const Engine::Transform& thigh = joint.connectedBody()->transform();
    // The knee's offset from the thigh, turned into the thigh's axes so that it can be compared
    // with the connected anchor.
    const Engine::Vector3 posed =
        thigh.InverseTransformDirection(knee->RigidBody->transform().position() - thigh.position());
    // If the two anchors nearly coincided, the slide checks below would pass even when nothing
    // moved.
    ASSERT_GT(Engine::Vector3::Distance(posed, authoredAnchor), 0.05f);

    character->Ragdoll->EnableRagdoll({0, 0, 0});
    struct Sample {
        float after;  // seconds since the ragdoll went on
        float eased;  // expected share of the way from free to authored
    };
    float elapsed = 0;
    // Shares are time over 0.3 s: 0.15 gives 0.5 and 0.25 gives 5/6. The times must ascend because
    // elapsed carries over. The first sample runs no frame, so EnableRagdoll itself must have
    // freed the limits.
    for (const Sample& s : {Sample{0, 0}, Sample{0.15f, 0.5f}, Sample{0.25f, 5.f / 6}}) {
        // The small slack stops rounding from adding a frame: 0.15 s is 9 frames and 0.25 s is 15.
        for (; elapsed + 1e-4f < s.after; elapsed += 1.f / 60) peer.RunFrame(1.f / 60);
        // The joint must not work out its own connected anchor while the ragdoll is sliding it.
        EXPECT_FALSE(joint.autoConfigureConnectedAnchor()) << s.after;
        // Halfway, the high twist is 177 - 77 * 0.5 = 138.5 and the low twist is -177 + 157 * 0.5
        // = -98.5.
        EXPECT_NEAR(joint.highTwistLimit().limit, 177 + (100 - 177) * s.eased, 1) << s.after;
        EXPECT_NEAR(joint.lowTwistLimit().limit, -177 + (-20 + 177) * s.eased, 1) << s.after;
        EXPECT_NEAR(joint.swing1Limit().limit, 177 + (30 - 177) * s.eased, 1) << s.after;
        EXPECT_NEAR(joint.swing2Limit().limit, 177 + (20 - 177) * s.eased, 1) << s.after;
        const Engine::Vector3 expected = posed + (authoredAnchor - posed) * s.eased;
        EXPECT_LT(Engine::Vector3::Distance(joint.connectedAnchor(), expected), 0.01f) << s.after;
    }
    // This brings the total to about 0.45 s, well past the 0.3 s ease, so the limits must now
    // equal the authored values rather than come within a degree of them.
    Run(0.2f);
    EXPECT_TRUE(joint.autoConfigureConnectedAnchor());
    EXPECT_FLOAT_EQ(joint.highTwistLimit().limit, 100);
    EXPECT_FLOAT_EQ(joint.lowTwistLimit().limit, -20);
    EXPECT_FLOAT_EQ(joint.swing1Limit().limit, 30);
    EXPECT_FLOAT_EQ(joint.swing2Limit().limit, 20);
}

}  // namespace
}  // namespace Korvane::Tessary
