// What one player's owner does reaches the other peers' copies of that player: the crouch and the aim
// pitch pose the copy and move its hit boxes on the server and on the other client. And aim assist, cast
// through the movement capsules, engages on another player's body.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "game/control/DefaultInput.h"
#include "game/control/FirstPersonController.h"
#include "game/control/GameControllerManager.h"
#include "game/player/BodyPart.h"
#include "game/player/Character.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkTransform.h"
#include "tests/modes/DeathMatchPeers.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Engine::Vector3;
using Netcode::Testing::In;
using Tessary::BodyPartType;
using Tessary::Control::FirstPersonController;

// Three devices share the flat arena, and each test changes a player only through its owner's
// controller or a server teleport, then steps the clock and reads the result. The crouch test
// compares the owner's head with the copies on the host and on the other client, so both the way
// to the server and the way on from it are covered. The aim assist test needs only a's own state
// and b's copy on a's device. SetUp switches off the input devices first, because the tests write
// the inputs by hand.
class PlayerSync : public testing::Test, public Testing::DeathMatchPeers {
protected:
    Peer* host = nullptr;
    Peer* a = nullptr;
    Peer* b = nullptr;
    std::uint32_t aId = 0, bId = 0;

    void SetUp() override {
        host = &AddDevice("host");
        a = &AddDevice("a");
        b = &AddDevice("b");
        StartMatch({host, a, b}, Testing::kTestArena);
        aId = LocalPlayerId(*a);
        bId = LocalPlayerId(*b);
        // An id of 0 means that the device has no local player, so a failed join stops the test
        // here.
        ASSERT_NE(aId, 0u);
        ASSERT_NE(bId, 0u);
        // The test writes the input records itself: no keyboard device overwrites them.
        for (Peer* p : {host, a, b})
            In(*p, [&] {
                auto* manager = p->scene().FindObjectOfType<Tessary::Control::GameControllerManager>();
                if (manager && manager->defaultInput) manager->defaultInput->sceneObject().SetActive(false);
            });
    }

    // The player must already be spawned on the viewer. If it has no such body part the result is
    // the zero vector, which a height check would read as a head at floor level.
    Vector3 Bone(Peer& viewer, std::uint32_t id, BodyPartType part) {
        return In(viewer, [&] {
            for (auto* bodyPart : Player(viewer, id)->sceneObject().GetComponentsInChildren<Tessary::BodyPart>(true))
                if (bodyPart->bodyPartType == part) return bodyPart->transform().position();
            return Vector3{};
        });
    }
    // Gives the viewer's own copy of the controller. Inputs and rotation are written on the copy
    // of the player's owner.
    FirstPersonController* Controller(Peer& viewer, std::uint32_t id) {
        return In(viewer, [&] { return Player(viewer, id)->sceneObject().GetComponent<FirstPersonController>(); });
    }
    // Runs on the server, whose movement check would otherwise stand against such a jump. The yaw
    // is in degrees, and the other devices see the new place only after some steps.
    void Teleport(std::uint32_t id, Vector3 position, float yaw) {
        In(*host, [&] {
            Player(*host, id)->sceneObject().GetComponent<Netcode::NetworkTransform>()->ServerTeleport(
                position, Engine::Quaternion::Euler(0, yaw, 0));
        });
    }
};

TEST_F(PlayerSync, CrouchAndAimPitchOfTheOwnerPoseEveryCopyAndItsHitBoxes) {
    Teleport(aId, {-20, 0, -20}, 45);
    net.StepSeconds(1);
    // The baseline for both halves of the test: crouched heads must be at least 0.2 below it, and
    // heads after standing up within 0.05 of it.
    const float standingHead = Bone(*host, aId, BodyPartType::Head).y;
    In(*a, [&] {
        Controller(*a, aId)->Inputs.SetCrouch(true);
        Controller(*a, aId)->SetRotation(Vector3{0, 45, 0}, Vector3{-35, 0, 0});  // looking 35° up
    });
    // Time for the crouch to play out and for the pose to reach the other devices.
    net.StepSeconds(1.5);

    const Vector3 ownerHead = Bone(*a, aId, BodyPartType::Head);
    // Checked first, because the copies are measured against this head and would match it just as
    // well if nobody had crouched.
    EXPECT_LT(ownerHead.y, standingHead - 0.2f) << "the owner's own body crouches";
    for (Peer* viewer : {host, b}) {
        In(*viewer, [&] {
            Engine::Animator* animator = Player(*viewer, aId)->character->animator;
            EXPECT_TRUE(animator->GetBool(FirstPersonController::animatorIsCrouchPar)) << viewer->name();
            // The sign turns over on the way: a pitch of -35 in the rotation looks up and arrives
            // as +35 in the animator.
            EXPECT_NEAR(animator->GetFloat(FirstPersonController::animatorVerAimAnglePar), 35, 2) << viewer->name();
        });
        const Vector3 head = Bone(*viewer, aId, BodyPartType::Head);
        EXPECT_NEAR(head.y, ownerHead.y, 0.05f) << viewer->name() << ": the head hit box sits where the owner's is";
        EXPECT_LT(head.y, standingHead - 0.2f) << viewer->name();
    }

    // Letting go has to reach the copies too, or they would stay crouched.
    In(*a, [&] { Controller(*a, aId)->Inputs.SetCrouch(false); });
    net.StepSeconds(1.5);
    for (Peer* viewer : {host, b}) EXPECT_NEAR(Bone(*viewer, aId, BodyPartType::Head).y, standingHead, 0.05f) << viewer->name();
}

TEST_F(PlayerSync, AimAssistEngagesOnAnotherPlayersBodyPastItsMovementCapsule) {
    Teleport(aId, {-20, 0, -20}, 0);
    // b stands 8 units along z from a, and the two face each other.
    Teleport(bId, {-20, 0, -12}, 180);
    net.StepSeconds(1);
    // The address is taken inside a's context, so the later reads see a's state whichever device
    // is current.
    auto* look = In(*a, [] { return &Tessary::Control::GameControllerManager::State(); });
    // A little down from the eye, at the chest 8 units ahead.
    In(*a, [&] { Controller(*a, aId)->SetRotation(Vector3{0, 0, 0}, Vector3{2.5f, 0, 0}); });
    net.StepSeconds(0.2);
    // At 8 units a pitch of 2.5° lowers the aim by about 0.35 units. The next check shows that the
    // engaged value differs from 1, without which this test could not tell engaged from idle.
    EXPECT_FLOAT_EQ(look->AimAssitingMultiplierRuntime, look->AimAssitingMultiplier) << "on b's chest";
    EXPECT_LT(look->AimAssitingMultiplier, 1.f);
    // A quarter turn takes b out of the line of aim, and the multiplier must go back to 1 and not
    // stay engaged.
    In(*a, [&] { Controller(*a, aId)->SetRotation(Vector3{0, 90, 0}, Vector3{0, 0, 0}); });
    net.StepSeconds(0.2);
    EXPECT_FLOAT_EQ(look->AimAssitingMultiplierRuntime, 1.f) << "looking away";
}

}  // namespace
}  // namespace Korvane
