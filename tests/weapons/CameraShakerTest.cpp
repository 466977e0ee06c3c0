/*
 * Runs a camera shaker on a test peer, first through rendered frames and then by calling Step
 * directly. The offsets must stay within magnitude times influence, and once a shake ends the
 * object must be back at its own rest position, here 1.6 up, not at the origin. The second test
 * checks that the list of shakes is capped.
 */
#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/weapons/CameraShaker.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;

TEST(CameraShaker, AShakeRisesStaysWithinItsInfluenceAndLeavesTheRestPoseWhenOver) {
    Korvane::TestSupport::TestPeer peer{PeerOptions{"shake"}};
    PeerScope scope(peer);
    SceneObject* rig = SceneObject::Create("CameraShake");
    rig->transform().SetLocalPosition({0, 1.6f, 0});
    auto* shaker = rig->AddComponent<CameraShaker>();
    peer.RunFrame(1.f / 60.f);

    // The two durations add up to 0.30 s. Seventeen frames reach 0.283 s, so the shake is still
    // live in the loop, and the further 0.1 s carries it past its end. The x rotation may reach
    // 1.2 * 0.6 = 0.72.
    shaker->ShakeOnce(0.6f, 4, 0.05f, 0.25f, {0.02f, 0.02f, 0.05f}, {1.2f, 0.4f, 0.2f});
    EXPECT_EQ(shaker->activeShakes(), 1);
    float largest = 0;
    for (int i = 0; i < 17; ++i) {  // 0.28 s: inside the shake
        peer.RunFrame(1.f / 60.f);
        const Vector3 r = shaker->rotationOffset();
        EXPECT_LE(std::fabs(r.x), 1.2f * 0.6f + 1e-4f);
        EXPECT_LE(std::fabs(r.y), 0.4f * 0.6f + 1e-4f);
        EXPECT_LE(std::fabs(shaker->positionOffset().z), 0.05f * 0.6f + 1e-4f);
        largest = std::fmax(largest, r.magnitude());
    }
    EXPECT_GT(largest, 0.01f);
    peer.RunFor(0.1f);
    EXPECT_EQ(shaker->activeShakes(), 0);
    EXPECT_EQ(shaker->positionOffset(), Vector3::zero());
    EXPECT_EQ(rig->transform().localPosition(), Vector3(0, 1.6f, 0));
    EXPECT_NEAR(Quaternion::Angle(rig->transform().localRotation(), Quaternion::identity()), 0.f, 1e-3f);
}

TEST(CameraShaker, ShakesAddUpAndTheOldestMakesRoomBeyondTheLimit) {
    Korvane::TestSupport::TestPeer peer{PeerOptions{"shake"}};
    PeerScope scope(peer);
    auto* shaker = SceneObject::Create("CameraShake")->AddComponent<CameraShaker>();
    for (int i = 0; i < CameraShaker::MaxShakes + 5; ++i) shaker->ShakeOnce(1, 3, 0, 1, {}, {1, 1, 1});
    EXPECT_EQ(shaker->activeShakes(), CameraShaker::MaxShakes);
    shaker->Step(0.1f);
    EXPECT_GT(shaker->rotationOffset().magnitude(), 0.f);
}
