#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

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

constexpr float kSpeed = 3;    // metres per second, a walk
constexpr float kRadius = 4;

void RegisterWalker(bool clientDriven) {
    Engine::Templates::Register("Walker", [clientDriven] {
        auto* o = SceneObject::Create("Walker");
        o->AddComponent<NetworkIdentity>();
        o->AddComponent<NetworkTransform>()->clientAuthority = clientDriven;
        return o;
    });
    Peer::Current().Scenes().Register("Menu", [] {});
    Peer::Current().Scenes().LoadScene("Menu");
}

// Player `i` walks a circle of its own.
Vector3 PathOf(size_t i, double t) {
    double angle = t * kSpeed / kRadius + static_cast<double>(i);
    return {static_cast<float>(i * 10.0 + std::cos(angle) * kRadius), 0, static_cast<float>(std::sin(angle) * kRadius)};
}

struct Sample {
    double time;
    Vector3 position;
};

Vector3 At(const std::vector<Sample>& history, double t) {
    auto it = std::lower_bound(history.begin(), history.end(), t, [](const Sample& s, double v) { return s.time < v; });
    if (it == history.begin()) return it->position;
    if (it == history.end()) return history.back().position;
    const Sample& a = *(it - 1);
    const Sample& b = *it;
    float f = static_cast<float>((t - a.time) / (b.time - a.time));
    return Vector3::Lerp(a.position, b.position, f);
}

class SnapshotReplication : public ::testing::Test {
protected:
    Testing::NetTestPeers net;
    std::vector<Peer*> peers;

    void Start(bool clientDriven, double loss) {
        net.network.settings.latency = 0.03;
        net.network.settings.loss = loss;
        peers = TestSupport::AddMatchPeers(net, {"host", "c1", "c2", "c3", "c4"},
                                           [clientDriven] { RegisterWalker(clientDriven); }, "Walker");
        ASSERT_TRUE(TestSupport::StartMatch(net, peers, 40));
        for (auto* p : peers) ASSERT_EQ(NetworkSystem::Of(*p).client().spawned().size(), peers.size()) << p->name();
    }
    // The players in the order of the peers that own them.
    std::vector<uint32_t> PlayerIds() {
        std::vector<uint32_t> ids;
        for (auto* p : peers) ids.push_back(NetworkSystem::Of(*p).client().localPlayer()->netId());
        return ids;
    }
    SceneObject& OnServer(uint32_t id) { return NetworkSystem::Of(*peers[0]).server().FindSpawned(id)->sceneObject(); }
    SceneObject& On(Peer* p, uint32_t id) { return NetworkSystem::Of(*p).client().FindSpawned(id)->sceneObject(); }
};

// With a fifth of the snapshots (and client moves) lost, every client's view of every other player stays
// within the stated error of the server's pose at the time the client shows, keeps moving and never jumps.
// Players the server moves: 2 cm. Players their owners move reach the server through the same loss, and
// the server holds such a player where its last move put it rather than guess further: within three
// ticks of walking, and a view may move up to four frames of walking in one frame when it catches up.
struct LossCase {
    bool clientDriven;
    float maxError;   // metres
    float maxStride;  // most a view moves in one frame, in frames of walking
};
class SnapshotLoss : public SnapshotReplication, public ::testing::WithParamInterface<LossCase> {};

TEST_P(SnapshotLoss, ViewsStayCloseToTheServerWithAFifthOfSnapshotsLost) {
    const LossCase c = GetParam();
    {
        Start(c.clientDriven, 0.2);
        auto ids = PlayerIds();
        std::map<uint32_t, std::vector<Sample>> history;
        std::map<std::pair<Peer*, uint32_t>, Vector3> last;
        std::map<std::pair<Peer*, uint32_t>, double> lastMoved;
        float worst = 0;
        const double start = peers[0]->time().unscaledTime;
        const float frameStep = kSpeed * net.frame;
        for (int frame = 0; frame < 300; ++frame) {
            double t = peers[0]->time().unscaledTime - start;
            for (size_t i = 0; i < peers.size(); ++i) {
                Peer* driver = c.clientDriven ? peers[i] : peers[0];
                In(*driver, [&] { On(driver, ids[i]).transform().SetPosition(PathOf(i, t)); });
            }
            net.Step();
            double now = peers[0]->time().unscaledTime;
            for (uint32_t id : ids) {
                Vector3 p;
                Engine::Quaternion q;
                In(*peers[0], [&] { OnServer(id).GetComponent<NetworkTransform>()->ServerPose(p, q); });
                history[id].push_back({now, p});
            }
            if (now - start < 1.0) continue;  // the streams settle
            for (size_t v = 1; v < peers.size(); ++v) {
                for (size_t i = 0; i < ids.size(); ++i) {
                    if (c.clientDriven && i == v) continue;  // its own player
                    auto& shown = On(peers[v], ids[i]);
                    auto* sync = shown.GetComponent<NetworkTransform>();
                    Vector3 seen = shown.transform().position();
                    double shownTime = In(*peers[v], [&] { return sync->InterpolationTime(); });
                    float error = Vector3::Distance(seen, At(history[ids[i]], shownTime));
                    worst = std::max(worst, error);
                    auto key = std::make_pair(peers[v], ids[i]);
                    if (last.contains(key)) {
                        float moved = Vector3::Distance(seen, last[key]);
                        EXPECT_LE(moved, c.maxStride * frameStep) << peers[v]->name() << " saw player " << i << " jump";
                        if (moved > 0) lastMoved[key] = now;
                        EXPECT_LT(now - lastMoved[key], 0.2) << peers[v]->name() << " saw player " << i << " stall";
                    } else {
                        lastMoved[key] = now;
                    }
                    last[key] = seen;
                }
            }
        }
        RecordProperty("worstError", std::to_string(worst));
        EXPECT_LE(worst, c.maxError);
        EXPECT_GT(worst, 0.f);
    }
}
INSTANTIATE_TEST_SUITE_P(Drivers, SnapshotLoss,
                         ::testing::Values(LossCase{false, 0.02f, 2}, LossCase{true, kSpeed * 3.f / 30.f + 0.02f, 4}),
                         [](const auto& param) { return param.param.clientDriven ? "ClientDriven" : "ServerDriven"; });

// New bounds (another map) reach every client under a new epoch, and positions keep reading right,
// whichever side of the change a snapshot was made on.
TEST_F(SnapshotReplication, NewBoundsReachEveryClient) {
    Start(false, 0);
    auto ids = PlayerIds();
    auto place = [&](Vector3 p) {
        In(*peers[0], [&] { OnServer(ids[1]).transform().SetPosition(p); });
        net.StepSeconds(0.5);
        for (size_t v = 1; v < peers.size(); ++v)
            EXPECT_LT(Vector3::Distance(On(peers[v], ids[1]).transform().position(), p), 0.01f) << peers[v]->name();
    };
    place({3.3f, 0.5f, -7.1f});
    NetworkSystem::Of(*peers[0]).snapshotBounds = {{-10, -2, -10}, {10, 8, 10}};
    place({-4.2f, 1.5f, 6.6f});
    place({40, 0, 0});  // outside: carried as floats
}

// A player standing still costs its observers nothing after the first snapshot that carried it: only the
// one who walks appears in the snapshots' entries.
TEST_F(SnapshotReplication, StandingStillCostsNothingAfterTheFirstSnapshot) {
    Start(true, 0.2);
    auto ids = PlayerIds();
    auto& observer = NetworkSystem::Of(*peers[1]).client().snapshots();
    net.StepSeconds(1);
    uint64_t snapshots = observer.snapshotsReceived(), entries = observer.entriesReceived();
    net.StepSeconds(2);
    EXPECT_GT(observer.snapshotsReceived(), snapshots + 30);
    EXPECT_EQ(observer.entriesReceived(), entries) << "nobody moved";

    snapshots = observer.snapshotsReceived();
    entries = observer.entriesReceived();
    for (int frame = 0; frame < 120; ++frame) {
        In(*peers[2], [&] { On(peers[2], ids[2]).transform().SetPosition(PathOf(2, frame * net.frame)); });
        net.Step();
    }
    uint64_t walked = observer.snapshotsReceived() - snapshots;
    EXPECT_GT(observer.entriesReceived() - entries, walked / 2) << "the walker is in the snapshots";
    EXPECT_LE(observer.entriesReceived() - entries, walked) << "and only the walker";
}

// An object handed from driver to driver: whoever drives it is sent no snapshot of it, everyone else sees
// the current driver's moves, and every snapshot still decodes against the baseline its client holds
// (the object leaves and comes back in a client's snapshots as its driver changes).
TEST_F(SnapshotReplication, AnObjectHandedBetweenDriversReachesEveryoneButItsDriver) {
    Start(true, 0);
    auto& server = NetworkSystem::Of(*peers[0]).server();
    const uint32_t id = In(*peers[0], [&] {
        auto* identity = InstantiateNetworked("Walker", {}, Engine::Quaternion::identity());
        server.Spawn(&identity->sceneObject());
        return identity->netId();
    });
    net.Step(5);
    auto connectionOf = [&](Peer* p) {
        return server.FindSpawned(NetworkSystem::Of(*p).client().localPlayer()->netId())->connectionToClient();
    };
    // Driver: a client's index in `peers`, or 0 for the server.
    for (size_t driver : {1u, 0u, 2u, 1u, 0u}) {
        In(*peers[0], [&] {
            auto* identity = server.FindSpawned(id);
            if (identity->connectionToClient()) identity->RemoveClientAuthority();
            if (driver != 0) identity->AssignClientAuthority(connectionOf(peers[driver]));
        });
        net.Step(5);
        std::vector<uint64_t> received;
        for (size_t v = 1; v < peers.size(); ++v) received.push_back(NetworkSystem::Of(*peers[v]).client().snapshots().snapshotsReceived());
        for (int frame = 0; frame < 30; ++frame) {
            Vector3 p = PathOf(7 + driver, frame * net.frame);
            In(*peers[driver], [&] {
                auto* identity = driver == 0 ? server.FindSpawned(id) : NetworkSystem::Of(*peers[driver]).client().FindSpawned(id);
                identity->sceneObject().transform().SetPosition(p);
            });
            net.Step();
        }
        const Vector3 last = PathOf(7 + driver, 29 * net.frame);
        net.StepSeconds(0.5);
        for (size_t v = 1; v < peers.size(); ++v) {
            const uint64_t now = NetworkSystem::Of(*peers[v]).client().snapshots().snapshotsReceived();
            EXPECT_GE(now, received[v - 1] + 25) << peers[v]->name() << " stopped decoding, driver " << driver;
            EXPECT_LT(Vector3::Distance(On(peers[v], id).transform().position(), last), 0.01f)
                << peers[v]->name() << " with driver " << driver;
        }
        EXPECT_LT(Vector3::Distance(OnServer(id).transform().position(), last), 0.01f) << "driver " << driver;
    }
}

// Whatever changes (objects spawned and destroyed, so that indices are used again; an object handed between
// drivers; moves on lossy links, so that clients hold different baselines), each client's newest snapshot
// holds exactly the objects it does not drive, each where the server has it.
TEST_F(SnapshotReplication, EachClientHoldsEverythingItDoesNotDriveWhereTheServerHasIt) {
    Start(true, 0.2);
    auto ids = PlayerIds();
    auto& server = NetworkSystem::Of(*peers[0]).server();
    auto connectionOf = [&](size_t peer) { return server.FindSpawned(ids[peer])->connectionToClient(); };
    std::vector<uint32_t> objects;  // spawned by the server, the first one handed between drivers
    auto spawn = [&](Vector3 at) {
        objects.push_back(In(*peers[0], [&] {
            auto* identity = InstantiateNetworked("Walker", at, Engine::Quaternion::identity());
            server.Spawn(&identity->sceneObject());
            return identity->netId();
        }));
    };
    for (int i = 0; i < 4; ++i) spawn({static_cast<float>(i), 0, 5});
    // Driver of objects[0]: a client's index in `peers`, or 0 for the server.
    const size_t drivers[] = {2, 2, 0, 3, 1, 1, 0};
    for (size_t round = 0; round < std::size(drivers); ++round) {
        In(*peers[0], [&] {
            auto* handed = server.FindSpawned(objects[0]);
            auto* next = drivers[round] == 0 ? nullptr : connectionOf(drivers[round]);
            if (handed->connectionToClient() != next) {
                if (handed->connectionToClient()) handed->RemoveClientAuthority();
                if (next) handed->AssignClientAuthority(next);
            }
            if (round % 2 == 1) {
                server.Destroy(&server.FindSpawned(objects[1])->sceneObject());
                objects.erase(objects.begin() + 1);
            }
        });
        if (round % 2 == 1) spawn({static_cast<float>(round), 0, -5});
        net.Step(5);  // the spawns and the new owner reach the clients
        for (int frame = 0; frame < 20; ++frame) {
            const double t = frame * net.frame + static_cast<double>(round);
            for (size_t i = 1; i < peers.size(); ++i)
                if (i % 2 == round % 2) In(*peers[i], [&] { On(peers[i], ids[i]).transform().SetPosition(PathOf(i, t)); });
            In(*peers[0], [&] {
                for (size_t k = 1; k < objects.size(); k += 2) OnServer(objects[k]).transform().SetPosition(PathOf(10 + k, t));
            });
            Peer* driver = peers[drivers[round]];
            In(*driver, [&] {
                auto* identity = driver == peers[0] ? server.FindSpawned(objects[0]) : NetworkSystem::Of(*driver).client().FindSpawned(objects[0]);
                identity->sceneObject().transform().SetPosition(PathOf(20 + round, t));
            });
            net.Step();
        }
        net.StepSeconds(0.5);
        for (size_t v = 1; v < peers.size(); ++v) {
            const NetworkConnectionToClient* self = connectionOf(v);
            std::map<uint32_t, Vector3> expected;
            In(*peers[0], [&] {
                for (const auto& [netId, identity] : server.spawned()) {
                    if (identity->connectionToClient() == self) continue;
                    Vector3 p;
                    Engine::Quaternion q;
                    identity->networkTransform()->ServerPose(p, q);
                    expected[netId] = p;
                }
            });
            const Snapshot* newest = NetworkSystem::Of(*peers[v]).client().snapshots().newest();
            ASSERT_NE(newest, nullptr);
            std::map<uint32_t, Vector3> held;
            for (const auto& e : newest->entities) held[e.netId] = SnapshotPosition(NetworkSystem::Of(*peers[0]).snapshotBounds, e);
            ASSERT_EQ(held.size(), expected.size()) << peers[v]->name() << " in round " << round;
            for (const auto& [netId, p] : expected) {
                ASSERT_TRUE(held.contains(netId)) << peers[v]->name() << " lacks " << netId << " in round " << round;
                EXPECT_LT(Vector3::Distance(held[netId], p), 0.01f) << peers[v]->name() << ", " << netId << " in round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace Korvane::Netcode
