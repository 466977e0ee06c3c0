/*
 * Checks how positions travel from whoever drives an object to the other peers, and how the server
 * limits what an owner may claim. An owner's move goes to the server, which accepts and relays it
 * or refuses it and puts the owner back; objects without an owner are moved on the server
 * directly. Viewers show the stream smoothed and slightly late, except for a teleport, which must
 * jump. Tests move one copy, step the shared clock, and compare it with what other peers' clients
 * display through ViewOf.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "netcode/NetworkTransform.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/MatchPeers.h"

namespace Korvane::Netcode {
namespace {

using Engine::Peer;
using Engine::SceneObject;
using Engine::Vector3;
using Testing::In;

void RegisterMover() {
    Engine::Templates::Register("Mover", [] {
        auto* o = SceneObject::Create("Mover");
        o->AddComponent<NetworkIdentity>();
        auto* t = o->AddComponent<NetworkTransform>();
        // The speed tests below build on the limit of 5 units per second set here, so changing it
        // means reworking their numbers.
        t->moveLimits = [] { return MoveLimits{5, 5, 10, 0}; };
        return o;
    });
    Peer::Current().Scenes().Register("Menu", [] {});
    Peer::Current().Scenes().LoadScene("Menu");
}

class TransformSync : public TestSupport::HostAndTwoClients {
protected:

    void SetUp() override {
        // Set before the match starts, so that joining runs under the same delay as the moves.
        net.network.settings.latency = 0.02;
        ASSERT_TRUE(TestSupport::StartMatch(net, AddPeers(RegisterMover, "Mover"), 20));
    }
    static NetworkIdentity* Local(Peer* p) { return NetworkSystem::Of(*p).client().localPlayer(); }
    // Returns the live transform of the viewer's own copy, so a position read after a step is the
    // one displayed then. The object must already be spawned there, as the lookup is not checked
    // for null.
    static Engine::Transform& ViewOf(Peer* viewer, uint32_t netId) {
        return NetworkSystem::Of(*viewer).client().FindSpawned(netId)->sceneObject().transform();
    }
};

TEST_F(TransformSync, OthersFollowTheOwnerAboutTheInterpolationDelayBehind) {
    auto* mine = Local(a);
    uint32_t id = mine->netId();
    // The owner walks +x at 2 units per second.
    double start = a->time().unscaledTime;
    std::vector<float> seenAtB;
    for (int i = 0; i < 120; ++i) {
        // Position follows a's clock and is set before the step, so the last value set, about
        // 3.97, is the owner's position when the lag is measured.
        float x = static_cast<float>(2.0 * (a->time().unscaledTime - start));
        mine->sceneObject().transform().SetPosition({x, 0, 0});
        net.Step();
        seenAtB.push_back(ViewOf(b, id).position().x);
    }
    float ownerX = mine->sceneObject().transform().position().x;
    float atB = ViewOf(b, id).position().x;
    float atHost = ViewOf(host, id).position().x;
    // About 100 ms of interpolation plus two 20 ms hops and a frame or two of sending: 0.25–0.45 units.
    EXPECT_GT(ownerX - atB, 0.2f);
    EXPECT_LT(ownerX - atB, 0.5f);
    // The host is one 20 ms hop nearer than b, worth 0.04 units at this speed, so both bounds sit
    // 0.05 lower.
    EXPECT_GT(ownerX - atHost, 0.15f);
    EXPECT_LT(ownerX - atHost, 0.45f);
    // Smooth: never backwards, and moving on every frame once the stream runs.
    for (size_t i = 40; i < seenAtB.size(); ++i) EXPECT_GT(seenAtB[i], seenAtB[i - 1]) << i;
}

TEST_F(TransformSync, ServerRefusesAMoveFasterThanAllowedAndCorrectsTheOwner) {
    auto* mine = Local(a);
    uint32_t id = mine->netId();
    mine->sceneObject().transform().SetPosition({1, 0, 0});
    net.Step(20);
    // Capturing starts after the accepted move to 1, so a refusal found in the log belongs to the
    // jump to 100.
    Engine::LogCapture log;
    // In 20 frames, a third of a second, 5 units per second allow about 1.7 units; this asks for
    // 99.
    mine->sceneObject().transform().SetPosition({100, 0, 0});
    net.Step(20);
    EXPECT_TRUE(log.Contains("refused: faster than")) << log.Dump();
    EXPECT_LT(ViewOf(host, id).position().x, 2.f);
    EXPECT_LT(ViewOf(b, id).position().x, 2.f);
    EXPECT_EQ(mine->sceneObject().transform().position().x, 1.f);  // put back
}

TEST_F(TransformSync, TheFirstMoveIsCheckedAgainstWhereTheServerSpawnedTheObject) {
    auto* mine = Local(a);
    uint32_t id = mine->netId();
    // Read from the host before the owner moves, and used as the expected position on all three
    // peers.
    const Vector3 spawn = ViewOf(host, id).position();
    mine->sceneObject().transform().SetPosition({0, 0, 500});  // the client's very first report
    net.Step(20);
    auto* sync = NetworkSystem::Of(*host).server().FindSpawned(id)->sceneObject().GetComponent<NetworkTransform>();
    // How many reports were refused depends on how often the owner sent, so the test asks for at
    // least one. The count is read from the server's object, where the check takes place.
    EXPECT_GT(sync->refusedMoveCount(), 0u);
    EXPECT_EQ(ViewOf(host, id).position(), spawn);
    EXPECT_EQ(ViewOf(b, id).position(), spawn) << "never relayed";
    EXPECT_EQ(mine->sceneObject().transform().position(), spawn) << "put back";
}

TEST_F(TransformSync, SnapshotsBunchedInOneFrameShareTheServersTime) {
    auto* mine = Local(a);
    uint32_t id = mine->netId();
    net.Step(30);
    auto* sync = mine->sceneObject().GetComponent<NetworkTransform>();
    double clock = 100;
    // Ten reports a frame, each 0.05 units on: 30 units/s claimed at a limit of 5.
    for (int frame = 0; frame < 60; ++frame) {
        In(*a, [&] {
            for (int i = 0; i < 10; ++i) {
                // By its own timestamps the owner moves 0.05 units per 0.1 s, a harmless 0.5 units
                // per second. Ten such reports in a sixtieth of a second really make 30, so a
                // check that believed the claimed times would let them all through.
                clock += 0.1;  // each claims a tenth of a second passed
                const float x = 0.05f * static_cast<float>(frame * 10 + i + 1);
                // The messages are built by hand and sent straight from the client, since moving
                // the transform would not give control over the timestamps.
                NetworkSystem::Of(*a).client().Send(ClientMoveMessage{0, {{sync->netId(), clock, Vector3{x, 0, 0}, Engine::Quaternion::identity()}}}, Channel::Unreliable);
            }
        });
        net.Step();
    }
    // One second of the server's clock and the saved quarter, at 5 units/s with the tolerance.
    EXPECT_LT(ViewOf(host, id).position().x, 1.25f * 5 * 1.25f + 0.1f);
}

TEST_F(TransformSync, ServerDrivenObjectsReachEveryClient) {
    uint32_t id = In(*host, [&] {
        auto* bot = InstantiateNetworked("Mover", {}, Engine::Quaternion::identity());
        NetworkSystem::Of(*host).server().Spawn(&bot->sceneObject());
        return bot->netId();
    });
    // The bot must exist on the clients before it moves, so that the new pose reaches them as an
    // update and not as part of the spawn.
    net.Step(5);
    auto& onServer = NetworkSystem::Of(*host).server().FindSpawned(id)->sceneObject().transform();
    onServer.SetPosition({0, 0, 3});
    onServer.SetRotation(Engine::Quaternion::Euler(0, 90, 0));
    // Half a second outlasts the interpolation delay, so the views have settled and positions can
    // be compared exactly. The angle gets a margin because it is converted from a quaternion.
    net.Step(30);
    for (auto* p : {a, b}) {
        EXPECT_EQ(ViewOf(p, id).position(), (Vector3{0, 0, 3})) << p->name();
        EXPECT_NEAR(ViewOf(p, id).eulerAngles().y, 90.f, 0.01f);
    }
}

// A teleport shows as a jump on every peer that does not drive the object: sliding there, the object would
// sweep through whatever stands between (and push bodies it meets).
TEST_F(TransformSync, ATeleportedObjectJumpsOnTheOtherPeersRatherThanSliding) {
    const uint32_t bot = In(*host, [&] {
        auto* o = InstantiateNetworked("Mover", {}, Engine::Quaternion::identity());
        NetworkSystem::Of(*host).server().Spawn(&o->sceneObject());
        return o->netId();
    });
    const struct {
        const char* what;
        uint32_t netId;
        std::vector<Peer*> viewers;
    } cases[] = {{"server-driven", bot, {a, b}}, {"owned by a", Local(a)->netId(), {b}}};
    for (const auto& c : cases) {
        // Lets earlier motion settle, so that from is also what the viewers show when the teleport
        // starts.
        net.Step(30);
        auto* sync = NetworkSystem::Of(*host).server().FindSpawned(c.netId)->sceneObject().GetComponent<NetworkTransform>();
        const Vector3 from = sync->transform().position();
        const Vector3 to = from + Vector3{40, 0, 0};
        In(*host, [&] { sync->ServerTeleport(to, Engine::Quaternion::identity()); });
        for (int frame = 0; frame < 30; ++frame) {
            net.Step();
            for (Peer* viewer : c.viewers) {
                const float x = ViewOf(viewer, c.netId).position().x - from.x;
                // Distances are measured from the start, so x should be near 0 or near 40. A slide
                // would show values in between on some frame, such as 20 halfway.
                EXPECT_TRUE(x < 0.5f || x > 39.5f) << c.what << " seen by " << viewer->name() << " at " << x << ", frame " << frame;
            }
        }
        // Without this check, a viewer that never left the start would pass the loop above. For
        // the object owned by a, it also shows that a's later reports do not pull it back.
        for (Peer* viewer : c.viewers)
            EXPECT_LT(Vector3::Distance(ViewOf(viewer, c.netId).position(), to), 0.01f) << c.what << " seen by " << viewer->name();
    }
}

}  // namespace
}  // namespace Korvane::Netcode
