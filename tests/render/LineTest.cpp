#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/LineRenderer.h"

using namespace Korvane::Engine;

namespace {

TEST(TracerEffect, FliesFromMuzzleToTargetThenDisappears) {
    Peer peer{PeerOptions{"tracer"}};
    PeerScope scope{peer};
    auto* tracer = SceneObject::Create("tracer")->AddComponent<TracerEffect>();
    tracer->speed = 100;
    tracer->length = 2;
    tracer->Fire({0, 0, 0}, {0, 0, 10});
    ASSERT_TRUE(tracer->isFlying());

    peer.RunFrame(0.01f);  // 1 m out: the tail still at the muzzle
    ASSERT_EQ(tracer->positionCount(), 2);
    EXPECT_NEAR(tracer->positions[0].z, 1, 1e-4f);
    EXPECT_NEAR(tracer->positions[1].z, 0, 1e-4f);
    peer.RunFrame(0.04f);  // 5 m out: a 2 m streak
    EXPECT_NEAR(tracer->positions[0].z, 5, 1e-4f);
    EXPECT_NEAR(tracer->positions[1].z, 3, 1e-4f);
    peer.RunFrame(0.06f);  // 11 m: the head has arrived and waits while the tail catches up
    EXPECT_NEAR(tracer->positions[0].z, 10, 1e-4f);
    EXPECT_NEAR(tracer->positions[1].z, 9, 1e-4f);
    peer.RunFrame(0.02f);
    EXPECT_FALSE(tracer->isFlying());
    EXPECT_EQ(tracer->positionCount(), 0);
}

}  // namespace
