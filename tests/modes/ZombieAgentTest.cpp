// A zombie between a host and a client, on a walled yard with a navigation mesh: it walks to the player the
// server chose on both peers, attacks only strictly inside its reach and strictly after its interval, takes
// the health off and slows the victim on the server, reports the kill once, and lies dead until it is
// destroyed everywhere. The spawner keeps out of the players' sight when it can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/content/SceneNavMesh.h"
#include "game/content/ZombieTemplates.h"
#include "game/modes/RegionalZombieSpawner.h"
#include "game/modes/Zombie.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/net/KeshNetworkManager.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/PlayerPhysicsLayers.h"
#include "game/player/damage/IZombieAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkTransform.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Engine::SceneObject;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::Testing::In;

// Runs a host and a client in one process on the virtual clock and checks the same zombie from
// both sides. The fixture brings both peers from the menu into a yard built in code, so each test
// starts with two spawned players. Tests act on the host, advance frames with net.Step, then read
// the client's copy, matching objects across peers by net id because each peer holds its own
// instances. Code that depends on the current peer goes through In, which runs a lambda on the
// peer it is given. The yard's mode object collects reported kills, and its spawner supplies the
// zombies for all tests but the reach test, which places its own.
constexpr const char* kYard = "ZombieYard";

// The yard's mode object: players at two start points, and the kills zombies report.
class YardMode final : public Engine::Component, public Tessary::IZombieAttackEventHandler {
public:
    // Filled by BuildYard after the component is added, so Start must not run before the builder
    // has finished.
    std::vector<Engine::Transform*> starts;
    // Raw pointers to the host's player objects, one entry a report, so a kill reported twice
    // shows up as a size of 2.
    std::vector<Tessary::BaseNetworkPlayer*> killed;
    void Start() override {
        // The scene is built on both peers, but spawning players belongs to the server; on the
        // client this does nothing.
        if (Netcode::NetworkSystem::Of(sceneObject().peer()).server().active())
            GameScenePlayerSpawner::SetSpawnPlayerForThisScene(Content::kNetPlayerTemplate, starts);
    }
    void ServerOnPlayerKilled(Tessary::BaseNetworkPlayer* player) override { killed.push_back(player); }
};

// Size is the full extent, not half: the floor, centred at y -0.5 with height 1, has its top at y
// 0, where the start points and spawn locations lie.
SceneObject* Solid(Vector3 centre, Vector3 size) {
    auto* o = SceneObject::Create("Solid");
    o->transform().SetPosition(centre);
    o->AddComponent<Engine::BoxCollider>()->SetSize(size);
    return o;
}

void BuildYard() {
    Solid({0, -0.5f, 0}, {60, 1, 60});
    // One pass per side: s = -1 and s = 1 put walls at x = -30 and 30 and at z = -30 and 30, each
    // 4 m high from the floor up.
    for (float s : {-1.f, 1.f}) {
        Solid({s * 30, 2, 0}, {1, 4, 60});
        Solid({0, 2, s * 30}, {60, 4, 1});
    }
    // Spans x -10 to 10, which covers every line from a start point to a location. The widest,
    // from (0, -5) to (-10, 20) and from (4, -5) to (10, 20), cross z = 10 at x = -6 and 7.6.
    // Moving a start, a location or this wall can open a line of sight and break the single-try
    // check.
    Solid({0, 2, 10}, {20, 4, 1});  // a wall between the players and the far side
    auto* mode = SceneObject::Create("Mode");
    mode->AddComponent<Content::SceneNavMesh>()->cacheName = "ZombieYardTest";
    mode->AddComponent<Tessary::ReqHandlersCenter>();
    auto* yard = mode->AddComponent<YardMode>();
    for (Vector3 p : {Vector3{0, 0, -5}, Vector3{4, 0, -5}}) {
        auto* start = SceneObject::Create("Start");
        start->transform().SetPosition(p);
        yard->starts.push_back(&start->transform());
    }
    auto* spawner = mode->AddComponent<RegionalZombieSpawner>();
    spawner->normalZombieTemplate = Content::kZombieTemplate;
    // Wide enough to take in both start points from every location; the farthest pair, (4, -5) and
    // (-10, 20), is about 29 m apart.
    spawner->PlayerDetectRadius = 60;
    spawner->PlayersInRangeOverlapseMask = Tessary::PlayerPhysicsLayers::MovementCapsuleMask;
    // Everything except player capsules and zombie bodies blocks sight, so the yard's solids can
    // hide a location but a player or another zombie cannot.
    spawner->CanPlayerSeeLineCastMask = ~(Tessary::PlayerPhysicsLayers::MovementCapsuleMask | Content::ZombieLayers::BodyMask);
    for (Vector3 p : {Vector3{0, 0, 20}, Vector3{-10, 0, 20}, Vector3{10, 0, 20}}) {
        auto* location = SceneObject::Create("Location");
        location->transform().SetPosition(p);
        spawner->Locations.push_back(&location->transform());
    }
}

class ZombieAgent : public ::testing::Test {
protected:
    // Declared before net, so it exists before the peers are made and is destroyed after them.
    Engine::LogCapture log;
    TestSupport::GameNetPeers net;
    Peer* host = nullptr;
    Peer* client = nullptr;

    void SetUp() override {
        for (const char* name : {"host", "client"}) {
            Peer& p = net.AddPeer(name, [this, name] {
                Content::NetworkSetup setup;
                // Both peers take their transport from the same in-memory network under their own
                // names, which is why the client can use the host's name as its address.
                setup.makeTransport = [this, name] { return net.network.CreateTransport(name); };
                Content::RegisterNetworkContent(setup);
                Content::RegisterGameContent();
                Peer::Current().Scenes().Register(kYard, BuildYard);
                Peer::Current().Scenes().LoadScene(Content::kMenuScene);
            });
            (host ? client : host) = &p;
        }
        net.Step();
        // The host starts before the client tries to connect, and the frames after it let the
        // connection form before the scene changes.
        In(*host, [] { KeshNetworkManager::Singleton()->StartHost(); });
        In(*client, [this] {
            KeshNetworkManager::Singleton()->networkAddress = host->name();
            KeshNetworkManager::Singleton()->StartClient();
        });
        net.Step(10);
        In(*host, [] { KeshNetworkManager::Singleton()->ServerChangeScene(kYard); });
        // Time for both peers to load the yard and receive their players; the tests dereference
        // the client's local player without checking it.
        net.Step(30);
    }

    // The client's player as the given peer sees it: the net id comes from the client, the object
    // from the viewer's own spawned map. This works for the host too, since a host is also a
    // client. A player not spawned there makes at() throw.
    Tessary::BaseNetworkPlayer* ClientPlayerOn(Peer& viewer) {
        const std::uint32_t id = Netcode::NetworkSystem::Of(*client).client().localPlayer()->netId();
        return In(viewer, [&] {
            auto& spawned = Netcode::NetworkSystem::Of(viewer).client().spawned();
            return spawned.at(id)->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>();
        });
    }
    // Null when the id is not spawned on that peer, which is how the tests check that a destroyed
    // zombie is gone.
    static Zombie* CopyOn(Peer& p, std::uint32_t id) {
        return In(p, [&]() -> Zombie* {
            auto& spawned = Netcode::NetworkSystem::Of(p).client().spawned();
            auto it = spawned.find(id);
            return it == spawned.end() ? nullptr : it->second->sceneObject().GetComponent<Zombie>();
        });
    }
    YardMode* Mode() { return In(*host, [&] { return host->scene().FindObjectOfType<YardMode>(); }); }
};

TEST_F(ZombieAgent, WalksToTheServersTargetAttacksSlowsAndKills) {
    Zombie* zombie = In(*host, [&] {
        auto* spawner = host->scene().FindObjectOfType<RegionalZombieSpawner>();
        return spawner->SpawnZombie()->GetComponent<Zombie>();
    });
    const std::uint32_t id = In(*host, [&] { return zombie->sceneObject().GetComponent<NetworkIdentity>()->netId(); });
    // Both players are on the near side; every location is behind the wall, so the first try is kept.
    EXPECT_EQ(In(*host, [&] { return host->scene().FindObjectOfType<RegionalZombieSpawner>()->lastTries(); }), 1);
    Tessary::BaseNetworkPlayer* victim = ClientPlayerOn(*host);
    // The host's own player walks off to the far corner, so the client's stays the nearest.
    In(*host, [&] {
        Netcode::NetworkSystem::Of(*host).client().localPlayer()->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>()
            ->ServerTeleport({25, 0, -25}, Engine::Quaternion::identity());
    });
    net.Step(3);
    In(*host, [&] {
        zombie->Damage = 30;
        zombie->sceneObject().AddComponent<ZombieTest>()->SetTarget(victim->sceneObject().GetComponent<NetworkIdentity>());
    });
    net.Step(3);
    Zombie* copy = CopyOn(*client, id);
    ASSERT_TRUE(copy);
    // Compares pointers within the client: the target chosen on the host must resolve to the
    // client's own object for that player.
    EXPECT_EQ(In(*client, [&] { return copy->ChasingTargetBasePlayer.get(); }), ClientPlayerOn(*client));

    std::vector<double> attacks;
    float lastHp = victim->HP.value(), largest = 0;
    bool slowed = false;
    // At most 1800 frames, 30 s at 60 frames a second, so a zombie that never kills fails the
    // checks below instead of hanging. The condition is tested after the body, so the drop on the
    // fatal frame is still recorded.
    for (int f = 0; f < 60 * 30 && Mode()->killed.empty(); ++f) {
        net.Step();
        if (victim->HP.value() < lastHp) {
            attacks.push_back(net.now);
            // Holds for the fatal hit as well: 100, 70, 40, 10, then -20, so the last drop is not
            // cut short at zero.
            EXPECT_FLOAT_EQ(lastHp - victim->HP.value(), 30);
            EXPECT_LT(Vector3::Distance(zombie->transform().position(), victim->transform().position()), zombie->AttackDistance.value());
            // Latched, since one hit seen with the debuff in force is enough.
            slowed = slowed || victim->ServerSpeedDebuffMultiplier.value() == zombie->SpeedDebuff;
            lastHp = victim->HP.value();
        }
        largest = std::max(largest, Vector3::Distance(In(*client, [&] { return copy->transform().position(); }),
                                                      zombie->transform().position()));
    }
    std::printf("largest divergence of the client's zombie from the host's: %.3f m\n", largest);
    EXPECT_LE(largest, zombie->TeleportThreshold + 0.5f);
    ASSERT_EQ(attacks.size(), 4u);  // 100 health, 30 an attack
    // Four attacks give three gaps, and a gap equal to the interval fails.
    for (std::size_t i = 1; i < attacks.size(); ++i) EXPECT_GT(attacks[i] - attacks[i - 1], zombie->AttackFrequency.value());
    EXPECT_TRUE(slowed);
    ASSERT_EQ(Mode()->killed.size(), 1u);
    EXPECT_EQ(Mode()->killed.front(), victim);

    // Killed by the server: dead and still on every peer, then gone everywhere.
    In(*host, [&] { zombie->sceneObject().GetComponent<ZombieTest>()->Kill(); });
    net.Step(5);
    EXPECT_EQ(In(*client, [&] { return copy->state.value(); }), Zombie::State::Death);
    EXPECT_EQ(In(*client, [&] { return copy->LatestState; }), Zombie::AnimationState::Death);
    EXPECT_FALSE(In(*client, [&] { return copy->agent()->enabled(); }));
    // A dead zombie still counts until it is destroyed.
    EXPECT_EQ(In(*host, [] { return Zombie::Count(); }), 1);
    // Neither zombie nor copy may be used after this wait, because both objects are destroyed
    // during it; the id taken earlier still serves for the lookup.
    net.StepSeconds(zombie->SelfDestroyAfterDeathTime + 0.5);
    EXPECT_EQ(CopyOn(*client, id), nullptr);
    EXPECT_EQ(In(*host, [] { return Zombie::Count(); }), 0);
    EXPECT_EQ(In(*client, [] { return Zombie::Count(); }), 0);
}

TEST_F(ZombieAgent, AZombieThroughAPlayerShovesNothingAndAPlayerStopsShortOfAZombie) {
    Zombie* zombie = In(*host, [&] {
        return host->scene().FindObjectOfType<RegionalZombieSpawner>()->SpawnZombie()->GetComponent<Zombie>();
    });
    const std::uint32_t id = In(*host, [&] { return zombie->sceneObject().GetComponent<NetworkIdentity>()->netId(); });
    net.Step(3);
    Zombie* copy = CopyOn(*client, id);
    ASSERT_TRUE(copy);
    // Moved by the test alone: no target, no navigation, no correction from the host.
    auto hold = [](Zombie* z) {
        z->agent()->SetEnabled(false);
        z->SetEnabled(false);
    };
    In(*host, [&] { hold(zombie); });
    In(*client, [&] { hold(copy); });
    Tessary::BaseNetworkPlayer* player = ClientPlayerOn(*client);  // the owner's body, the one simulated
    // Lets the player come to rest first, so that settling is not mistaken for a shove.
    net.StepSeconds(0.5);
    const Vector3 standing = In(*client, [&] { return player->transform().position(); });
    // Across the standing player's body at 6 m/s, on the owner's peer.
    for (int f = 0; f <= 60; ++f) {
        // Goes from 3 m on one side to 3 m on the other in steps of 0.1 m: f = 0 gives -3, f = 30
        // the player's own position, f = 60 gives +3. The host's zombie is not moved.
        In(*client, [&] { copy->transform().SetPosition(standing + Vector3{-3 + 6.f * static_cast<float>(f) / 60, 0, 0}); });
        net.Step();
    }
    net.StepSeconds(0.5);
    EXPECT_LT(Vector3::Distance(In(*client, [&] { return player->transform().position(); }), standing), 0.05f) << "shoved";
    // Counts the moves the host has turned down for this player; any would mean the two peers
    // disagreed about where the player could go.
    const auto refused = [&] {
        return In(*host, [&] {
            return ClientPlayerOn(*host)->sceneObject().GetComponent<Netcode::NetworkTransform>()->refusedMoveCount();
        });
    };
    EXPECT_EQ(refused(), 0u);

    // A zombie standing 2 m ahead: the player walking into it stops at its capsule.
    const Vector3 forward = In(*client, [&] { return player->transform().forward(); });
    const Vector3 ahead = standing + forward * 2.f;
    In(*client, [&] {
        copy->transform().SetPosition(ahead);
        Engine::Input::state().KeyDown(Engine::KeyCode::W);
    });
    net.StepSeconds(2);
    In(*client, [&] { Engine::Input::state().KeyUp(Engine::KeyCode::W); });
    const Vector3 stopped = In(*client, [&] { return player->transform().position(); });
    // Progress along the facing direction alone, so sliding sideways around the capsule does not
    // count as walking.
    const float walked = Vector3::Dot(stopped - standing, forward);
    EXPECT_GT(walked, 0.5f) << "walked";
    // A loose bound: it subtracts the zombie's radius from the 2 m but not the player's own.
    EXPECT_LT(walked, 2 - zombie->sceneObject().GetComponent<Engine::CapsuleCollider>()->radius()) << "into the zombie";
    EXPECT_EQ(refused(), 0u);
}

TEST_F(ZombieAgent, ReachIsStrictlyInsideTheAttackDistance) {
    Tessary::BaseNetworkPlayer* victim = ClientPlayerOn(*host);
    const Vector3 at = victim->transform().position();
    const float hp = victim->HP.value();
    // The miss has to come first: both passes compare with the health read before the loop, which
    // the hit at 0.98 m lowers.
    for (const float gap : {1.0f, 0.98f}) {
        Zombie* zombie = In(*host, [&] {
            auto* identity = Netcode::InstantiateNetworked(Content::kZombieTemplate, at + Vector3{gap, 0, 0}, Engine::Quaternion::identity());
            Netcode::NetworkSystem::Of(*host).server().Spawn(&identity->sceneObject());
            auto* z = identity->sceneObject().GetComponent<Zombie>();
            z->AttackDistance = 1;
            z->agent()->SetEnabled(false);  // it stays where it was put
            return z;
        });
        net.Step(2);
        In(*host, [&] { zombie->sceneObject().AddComponent<ZombieTest>()->SetTarget(victim->sceneObject().GetComponent<NetworkIdentity>()); });
        net.Step(3);
        if (gap >= 1) EXPECT_FLOAT_EQ(victim->HP.value(), hp) << "attacked at exactly its reach";
        else EXPECT_LT(victim->HP.value(), hp) << "no attack inside its reach";
        // Removed before the next pass, so a health drop there can come from the new zombie alone.
        In(*host, [&] { Netcode::NetworkSystem::Of(*host).server().Destroy(&zombie->sceneObject()); });
        net.Step(2);
    }
}

TEST_F(ZombieAgent, WithNoHiddenLocationTheLastCandidateIsUsed) {
    In(*host, [&] {
        auto* spawner = host->scene().FindObjectOfType<RegionalZombieSpawner>();
        // Shifts z from 20 to -5, the players' own side of the wall and level with their start
        // points.
        for (Engine::Transform* l : spawner->Locations) l->SetPosition(l->position() + Vector3{0, 0, -25});  // in the open
        EXPECT_TRUE(spawner->SpawnZombie());
        // Two tries a location, so 6 for the three here, after which a zombie is spawned all the
        // same.
        EXPECT_EQ(spawner->lastTries(), 2 * static_cast<int>(spawner->Locations.size()));
    });
    EXPECT_EQ(log.Count("(RegionalZombieSpawner) Final Spawn Point:"), 1u);
}

}  // namespace
}  // namespace Korvane
