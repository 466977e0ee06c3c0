/*
 * Sends player commands from a client through a real host and checks what arrives on the other
 * side. Custom actions are relayed to the held item of that player's copy on the host and on both
 * clients, where a recording item writes them down. Hit claims are checked on the host against the
 * held gun and the positions there, and then reach the scene's attack handler or are refused with
 * a log line and a count. A test calls Start first, because it spawns the players and puts the
 * recording items in their hands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/EquipmentManager.h"
#include "game/player/IEquipable.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/MatchPeers.h"
#include "tests/support/RecordingAttackHandler.h"

namespace Korvane::Tessary {
namespace {

using Engine::LogCapture;
using Engine::Peer;
using Engine::SceneObject;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::NetworkSystem;
using Netcode::Testing::In;
using TestSupport::RecordedHit;
using TestSupport::RecordingAttackHandler;

// What the held item of one peer's copy of a player received from the relay.
class RecordingEquipment final : public Engine::Component, public IEquipable, public IGunHitProfileSource {
public:
    // An entry is the action's number, an R for the reliable variants, then the arguments.
    // std::to_string writes floats with six decimals and the byte as a number, so 1.5 reads
    // "1.500000" and a byte of 3 reads "3".
    std::vector<std::string> received;
    void Initialize(SceneObject&) override {}
    void Hold() override {}
    void UnHold() override {}
    void Refill() override {}
    void CustomAction() override { received.push_back("1"); }
    void CustomAction_Reliable() override { received.push_back("1R"); }
    // Keeps one component of each vector, x of the first and z of the second, so swapped vectors
    // would show up in the text.
    void CustomAction2(std::uint8_t p1, Vector3 p2, Vector3 p3) override {
        received.push_back("2:" + std::to_string(p1) + ":" + std::to_string(p2.x) + ":" + std::to_string(p3.z));
    }
    void CustomAction3(Vector3 p1) override { received.push_back("3:" + std::to_string(p1.y)); }
    void CustomAction4(std::uint8_t p1) override { received.push_back("4:" + std::to_string(p1)); }
    void CustomAction5_Reliable(Vector3 p1, Vector3 p2) override {
        received.push_back("5R:" + std::to_string(p1.x) + ":" + std::to_string(p2.y));
    }
    // The host measures claims against this profile: Shoot's default damage of 30 matches it, and
    // shots closer together than 0.1 seconds count as too fast.
    GunHitProfile HitProfile() const override { return {static_cast<std::int32_t>(DamageType::AKM), 30, 0.1f, 1}; }
};

void RegisterContent(bool withCentre) {
    Engine::Templates::Register("Shooter", [] {
        auto* o = SceneObject::Create("Shooter");
        o->AddComponent<NetworkIdentity>();
        o->AddComponent<EquipmentManager>();
        o->AddComponent<EquipmentRemoteActions>();
        return o;
    });
    auto& scenes = Peer::Current().Scenes();
    scenes.Register("Menu", [withCentre] {
        // The scene is still registered and loaded, but stays empty, so a search for an attack
        // handler finds nothing.
        if (!withCentre) return;
        auto* mode = SceneObject::Create("Mode");
        mode->AddComponent<ReqHandlersCenter>();
        mode->AddComponent<RecordingAttackHandler>();
    });
    scenes.LoadScene("Menu");
}

class RemoteActions : public TestSupport::GameHostAndTwoClients {
protected:

    // Tests call this themselves instead of relying on SetUp, because they choose whether the
    // scene has a handler. It must come before the player lookups, which need spawned players.
    void Start(bool withCentre = true) {
        auto setUp = [withCentre] { RegisterContent(withCentre); };
        ASSERT_TRUE(TestSupport::StartMatch(net, AddPeers(setUp, "Shooter")));
        // Every copy of every player holds a recording item in slot 0.
        for (Peer* p : {host, a, b})
            In(*p, [&] {
                for (auto& [id, identity] : NetworkSystem::Of(*p).client().spawned()) {
                    // The item is a child of the player, so ItemOf still finds it after a test has
                    // emptied the equipment slot.
                    auto* item = SceneObject::Create("Item", &identity->transform());
                    item->AddComponent<RecordingEquipment>();
                    identity->sceneObject().GetComponent<EquipmentManager>()->Equipped[0] = item;
                }
            });
        net.Step();
    }

    static NetworkIdentity* LocalPlayer(Peer* p) { return NetworkSystem::Of(*p).client().localPlayer(); }
    // Peers hold separate objects for the same player, so a pointer from one peer is no use on
    // another. The net id is what they share, and it leads to the viewer's own copy.
    static NetworkIdentity* Copy(Peer* viewer, NetworkIdentity* player) {
        return NetworkSystem::Of(*viewer).client().FindSpawned(player->netId());
    }
    static RecordingEquipment* ItemOf(Peer* viewer, NetworkIdentity* player) {
        return Copy(viewer, player)->sceneObject().GetComponentInChildren<RecordingEquipment>();
    }
    static EquipmentRemoteActions* Actions(NetworkIdentity* player) {
        return player->sceneObject().GetComponent<EquipmentRemoteActions>();
    }
    RecordingAttackHandler* Handler() { return In(*host, [] { return ReqHandlersCenter::Find<RecordingAttackHandler>(); }); }
    // Looks in the host's server side, where claims are judged. Positions that should count for a
    // claim have to be set on this copy.
    NetworkIdentity* ServerCopy(NetworkIdentity* player) {
        return NetworkSystem::Of(*host).server().FindSpawned(player->netId());
    }
    // The target is first turned into the sender's own copy, because the command is sent from that
    // peer's world. With the shooter at the origin, the default direction claims the point (0,
    // 1.6, 0) - (0, 0, -3) = (0, 1.6, 3).
    void Shoot(Peer* from, NetworkIdentity* target, float damage = 30, BodyPartType part = BodyPartType::Head,
               Vector3 direction = {0, 0, -3}) {
        NetworkIdentity* me = LocalPlayer(from);
        NetworkIdentity* targetHere = Copy(from, target);
        In(*from, [&] { Actions(me)->CmdHitCharacter(targetHere, part, damage, DamageType::AKM, direction); });
    }
};

TEST_F(RemoteActions, EveryRelayReachesTheHeldItemOfEveryCopyWithItsArguments) {
    Start();
    NetworkIdentity* shooter = LocalPlayer(a);
    In(*a, [&] {
        auto* actions = Actions(shooter);
        actions->CmdCustomAction();
        actions->CmdCustomAction_Reliable();
        actions->CmdCustomAction2(3, {1.5f, 0, 0}, {0, 0, 90});
        actions->CmdCustomAction3({0, 7, 0});
        actions->CmdCustomAction4(1);
        actions->CmdCustomAction5_Reliable({2, 0, 0}, {0, 9, 0});
    });
    // The commands travel to the host first and from there to the copies, so several steps are
    // needed before the lists are complete.
    net.Step(4);
    for (Peer* viewer : {host, a, b}) {
        auto received = ItemOf(viewer, shooter)->received;
        std::sort(received.begin(), received.end());  // the two channels may interleave
        EXPECT_EQ(received, (std::vector<std::string>{"1", "1R", "2:3:1.500000:90.000000", "3:7.000000", "4:1",
                                                      "5R:2.000000:9.000000"}))
            << viewer->name();
    }
    // A copy that holds nothing ignores the relay.
    In(*b, [&] { Copy(b, shooter)->sceneObject().GetComponent<EquipmentManager>()->Equipped[0] = nullptr; });
    // Sent after b's copy has let go of its item, so b receives a relay with an empty slot.
    In(*a, [&] { Actions(shooter)->CmdCustomAction4(0); });
    net.Step(4);
    // The sort above worked on a copy of the list, so the last entry here is still the newest one
    // to arrive.
    EXPECT_EQ(ItemOf(host, shooter)->received.back(), "4:0");
}

TEST_F(RemoteActions, AHitGoesToTheScenesHandlerWithTheSenderAsAttacker) {
    Start();
    NetworkIdentity* victim = LocalPlayer(b);
    // Moved on the host, since the distance and sight checks use the positions known there.
    In(*host, [&] {
        ServerCopy(victim)->transform().SetPosition({0, 0, 5});
    });
    Shoot(a, victim);
    net.Step(3);
    ASSERT_EQ(Handler()->hits.size(), 1u);
    const RecordedHit& hit = Handler()->hits[0];
    // The client sent its own copy of the victim; the handler must receive the server's object for
    // the same net id.
    EXPECT_EQ(hit.hitted, ServerCopy(victim));
    EXPECT_EQ(hit.part, BodyPartType::Head);
    EXPECT_FLOAT_EQ(hit.damage, 30);
    EXPECT_EQ(hit.type, DamageType::AKM);
    EXPECT_EQ(hit.direction, Vector3(0, 0, -3));
    // CmdHitCharacter has no parameter for the shooter. The host takes it from the player whose
    // command it was, so a client cannot name somebody else.
    EXPECT_EQ(hit.attacker, ServerCopy(LocalPlayer(a)));
}

struct Forgery {
    const char* name;
    float damage;
    Vector3 victimAt;
    bool wall;
    int shots;  // in one frame
    // Must match the text that the host logs for this refusal, because the test counts the lines
    // that contain it.
    const char* reason;
};

class RemoteActionsRefusal : public RemoteActions, public ::testing::WithParamInterface<Forgery> {};

TEST_P(RemoteActionsRefusal, IsLoggedCountedAndChangesNothing) {
    const Forgery& f = GetParam();
    Start();
    NetworkIdentity* victim = LocalPlayer(b);
    In(*host, [&] {
        ServerCopy(victim)->transform().SetPosition(f.victimAt);
        if (f.wall) {
            auto* wall = SceneObject::Create("Wall");
            // Stands halfway to the victim. For a victim at z = 20 the wall is at z = 10, spans x
            // from -4 to 4 and y from -0.5 to 3.5, and the sight line passes it at about y = 1.3.
            wall->transform().SetPosition({0, 1.5f, f.victimAt.z / 2});
            wall->AddComponent<Engine::BoxCollider>()->SetSize({8, 4, 0.5f});
            // Brings the new wall's position into the physics world, so that sight queries meet it
            // where it was placed.
            Engine::Physics::SyncTransforms();
        }
    });
    net.Step();
    // Starts after the set-up, so the count below covers the shots and not earlier log lines.
    LogCapture log;
    // The claimed point is the victim's body centre as the server sees it.
    const Vector3 eye = ServerCopy(LocalPlayer(a))->transform().position() + Vector3{0, 1.6f, 0};
    // With the shooter at the origin and the victim at z = 5 this is (0, 1.6, 0) - (0, 1, 5) = (0,
    // 0.6, -5). The direction is honest in each case, so the refusal comes from the case's own
    // fault.
    const Vector3 direction = eye - (f.victimAt + Vector3{0, 1, 0});
    // No network step lies between the shots, so a burst reaches the host together.
    for (int i = 0; i < f.shots; ++i) Shoot(a, victim, f.damage, BodyPartType::Pelvis, direction);
    net.Step(3);
    // Of the burst's six shots two pass and four are refused. A single shot has one fault and is
    // refused, which leaves no hits.
    const std::size_t expectedHits = f.shots > 1 ? 2 : 0;  // a burst keeps its jitter allowance
    EXPECT_EQ(Handler()->hits.size(), expectedHits);
    const std::size_t refused = static_cast<std::size_t>(f.shots) - expectedHits;
    EXPECT_EQ(log.Count(f.reason, Engine::LogLevel::Info), refused) << log.Dump();
    // The counter sits on the server's copy of the shooter, since the claims are checked there and
    // not on the client.
    EXPECT_EQ(Actions(ServerCopy(LocalPlayer(a)))->hitValidator.refusedCount(), refused);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteActionsRefusal,
    testing::Values(Forgery{"forgedDamage", 10000, {0, 0, 5}, false, 1, "damage above the held gun's"},
                    Forgery{"fiveHundredUnitsAway", 30, {0, 0, 500}, false, 1, "target out of range"},
                    Forgery{"throughAWall", 30, {0, 0, 20}, true, 1, "target not in sight"},
                    Forgery{"burstFasterThanTheInterval", 30, {0, 0, 5}, false, 6,
                            "hits faster than the gun's fire interval"}),
    [](const auto& p) { return std::string(p.param.name); });

// The claim is the same as in the accepted case above, so it passes the checks and the absent
// handler is what stops it. The warning must appear exactly once.
TEST_F(RemoteActions, WithoutAHandlerTheHitIsOnlyLogged) {
    Start(false);
    NetworkIdentity* victim = LocalPlayer(b);
    In(*host, [&] { ServerCopy(victim)->transform().SetPosition({0, 0, 5}); });
    LogCapture log;
    Shoot(a, victim);
    net.Step(3);
    EXPECT_EQ(log.Count(", CmdOnHitCharacter(), no attackEventHandler founded", Engine::LogLevel::Warning), 1u)
        << log.Dump();
}

}  // namespace
}  // namespace Korvane::Tessary
