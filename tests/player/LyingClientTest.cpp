// A modified client against the host, over the in-memory transport on one virtual clock: client A sends
// what a lying client would (scripted through the real calls), client B plays honestly, walking the whole
// time. Each lie is refused or bounded by the server, and B is never corrected.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/account/AccountManager.h"
#include "game/content/EquipmentHolder.h"
#include "game/content/PlayerTemplate.h"
#include "game/control/FirstPersonController.h"
#include "game/hud/PlayerStatusUI.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/weapons/GunTemplates.h"
#include "game/player/EquipmentManager.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkTransform.h"
#include "tests/support/Floor.h"
#include "tests/support/MatchPeers.h"

namespace Korvane::Tessary {
namespace {

using Engine::LogCapture;
using Engine::Peer;
using Engine::Vector3;
using Netcode::NetworkSystem;
using Netcode::NetworkTransform;
using Netcode::Testing::In;

// A floor, a wall across +x at x = 3 (4 units high, 0.3 thick) and a scene handler that applies damage.
void RegisterArena() {
    RegisterGunTemplates();
    RegisterEquipmentHolderTemplates();
    PlayerTemplate::Register();
    auto& scenes = Peer::Current().Scenes();
    scenes.Register("Arena", [] {
        TestSupport::CreateFloor(200);
        auto* wall = Engine::SceneObject::Create("Wall");
        wall->transform().SetPosition({3, 2, 0});
        wall->AddComponent<Engine::BoxCollider>()->SetSize({0.3f, 4, 200});
        PlayerTemplate::BuildGameController();
        auto* mode = Engine::SceneObject::Create("Mode");
        mode->AddComponent<Netcode::NetworkIdentity>()->sceneId = 1;
        mode->AddComponent<ReqHandlersCenter>();
        auto* handler = mode->AddComponent<BaseAttackEventHandler>();
        handler->AutoRespawn = false;
        Engine::SceneObject::Create("Status")->AddComponent<PlayerStatusUI>();
    });
    scenes.LoadScene("Arena");
}

class LyingClient : public TestSupport::GameHostAndTwoClients {
protected:
    double lieClock = 1000;  // the liar's sender clock: always ahead of anything it sent before

    void SetUp() override {
        ASSERT_TRUE(TestSupport::StartMatch(net, AddPeers(RegisterArena, PlayerTemplate::Name), 30));
        // Both start on the near side of the wall, a few units apart.
        In(*host, [&] {
            Server(a)->ServerTeleport({0, 0, -5}, Engine::Quaternion::identity());
            Server(b)->ServerTeleport({-10, 0, 5}, Engine::Quaternion::identity());
        });
        net.StepSeconds(0.5);
        // B walks forward from here on, as a player holding W does.
        In(*b, [&] { Engine::Input::state().KeyDown(Engine::KeyCode::W); });
        bStart = Server(b)->transform().position();
    }

    static BaseNetworkPlayer* Local(Peer* p) {
        return NetworkSystem::Of(*p).client().localPlayer()->sceneObject().GetComponent<BaseNetworkPlayer>();
    }
    // The host's copy of `owner`'s player.
    BaseNetworkPlayer* Server(Peer* owner) {
        auto* identity = NetworkSystem::Of(*host).server().FindSpawned(Local(owner)->netId());
        return identity->sceneObject().GetComponent<BaseNetworkPlayer>();
    }
    // `viewer`'s copy of `owner`'s player.
    static Engine::SceneObject& View(Peer* viewer, Peer* owner) {
        return NetworkSystem::Of(*viewer).client().FindSpawned(Local(owner)->netId())->sceneObject();
    }
    std::uint64_t RefusedMoves(Peer* owner) { return Server(owner)->sceneObject().GetComponent<NetworkTransform>()->refusedMoveCount(); }

    // The liar's client reports a move to `position` in a real client move message.
    void SendMove(Vector3 position) {
        In(*a, [&] {
            lieClock += 1.0 / 60;
            NetworkTransform* sync = Local(a)->sceneObject().GetComponent<NetworkTransform>();
            NetworkSystem::Of(*a).client().Send(Netcode::ClientMoveMessage{0, {{sync->netId(), lieClock, position, Engine::Quaternion::identity()}}},
                                                Netcode::Channel::Unreliable);
        });
    }

    // The owner's player dies and comes back where it stands.
    void NewLife(Peer* owner) {
        In(*host, [&] {
            Server(owner)->ServerSetStatus(PlayerStatus::Death);
            Server(owner)->ServerRespawn();
        });
        net.Step(2);
    }

    // The honest player kept walking and was never put back.
    void ExpectHonestPlayerUnaffected() {
        EXPECT_EQ(RefusedMoves(b), 0u) << "an honest move was corrected";
        EXPECT_GT(Vector3::Distance(Server(b)->transform().position(), bStart), 2.f) << "the honest player walked on";
        EXPECT_TRUE(NetworkSystem::Of(*b).client().isConnected());
    }

    Vector3 bStart;
};

TEST_F(LyingClient, ASpeedBurstGetsNoMoreTimeThanTheServersClockGives) {
    const Vector3 start = Server(a)->transform().position();
    // Ten snapshots a frame, each 1.5 units on, along the wall, for one second.
    Vector3 claimed = start;
    for (int frame = 0; frame < 60; ++frame) {
        for (int i = 0; i < 10; ++i) SendMove(claimed += Vector3{0, 0, 1.5f});
        net.Step();
    }
    net.StepSeconds(0.3);
    const float accepted = Vector3::Distance(Server(a)->transform().position(), start);
    // A second of running (10 units/s) and the saved quarter second, with the check's tolerance.
    EXPECT_LT(accepted, 1.25f * 10 * 1.25f + 0.5f) << "claimed " << Vector3::Distance(claimed, start);
    EXPECT_GT(RefusedMoves(a), 100u);
    EXPECT_LT(Vector3::Distance(View(b, a).transform().position(), start), 1.25f * 10 * 1.25f + 0.5f) << "nor shown";
    EXPECT_LT(Vector3::Distance(Local(a)->transform().position(), Server(a)->transform().position()), 0.5f)
        << "the liar was put back where the server holds it";
    ExpectHonestPlayerUnaffected();
}

// Bodies do not shove one another: a body the check lets run straight through a standing player leaves
// that player where it stands, and so uncorrected.
TEST_F(LyingClient, ABodyRunThroughAStandingPlayerNeitherShovesNorGetsItCorrected) {
    In(*b, [&] { Engine::Input::state().KeyUp(Engine::KeyCode::W); });
    net.StepSeconds(1);
    const Vector3 standing = Server(b)->transform().position();
    const Vector3 from = standing + Vector3{0, 0, -4};
    In(*host, [&] { Server(a)->ServerTeleport(from, Engine::Quaternion::identity()); });
    net.StepSeconds(1);
    // 14 units a second, within the check's tolerance on a run, through B and 4 units beyond.
    for (int frame = 1; frame <= 35; ++frame) {
        SendMove(from + Vector3{0, 0, 14.f * static_cast<float>(frame) / 60});
        net.Step();
    }
    net.StepSeconds(1);
    EXPECT_EQ(RefusedMoves(a), 0u) << "the run was within the check";
    EXPECT_GT(Server(a)->transform().position().z, standing.z + 3) << "and went through";
    EXPECT_EQ(RefusedMoves(b), 0u) << "an honest move was corrected";
    EXPECT_LT(Vector3::Distance(Local(b)->transform().position(), standing), 0.05f) << "B was shoved";
    EXPECT_LT(Vector3::Distance(Server(b)->transform().position(), standing), 0.05f);
}

TEST_F(LyingClient, AMoveThroughAWallIsRefusedAtWalkingPace) {
    const Vector3 start = Server(a)->transform().position();
    Vector3 claimed = start + Vector3{2.5f, 0, 0};
    In(*host, [&] { Server(a)->ServerTeleport(claimed, Engine::Quaternion::identity()); });
    net.Step(6);
    // 4 units/s towards +x, through the wall at x = 3 and on.
    for (int frame = 0; frame < 90; ++frame) {
        if (frame % 2 == 0) SendMove(claimed += Vector3{4.f / 30, 0, 0});
        net.Step();
    }
    net.StepSeconds(0.3);
    EXPECT_LT(Server(a)->transform().position().x, 3.f) << "the server never let it pass";
    EXPECT_LT(View(b, a).transform().position().x, 3.f);
    EXPECT_GT(RefusedMoves(a), 0u);
    ExpectHonestPlayerUnaffected();
}

TEST_F(LyingClient, RisingOverTheWallIsRefusedOnceNoGroundIsWithinAJump) {
    Vector3 claimed = Server(a)->transform().position();
    // Up at the launch speed of a jump, for two seconds, never coming down.
    for (int frame = 0; frame < 120; ++frame) {
        if (frame % 2 == 0) SendMove(claimed += Vector3{0, 4.f / 30, 0});
        net.Step();
    }
    EXPECT_LT(Server(a)->transform().position().y, 2.f) << "no higher than a jump";
    EXPECT_GT(RefusedMoves(a), 0u);
    ExpectHonestPlayerUnaffected();
}

TEST_F(LyingClient, SinkingIntoTheFloorToPassUnderTheWallIsRefused) {
    Vector3 claimed = Server(a)->transform().position() + Vector3{2.5f, 0, 0};
    In(*host, [&] { Server(a)->ServerTeleport(claimed, Engine::Quaternion::identity()); });
    net.Step(40);
    // Down into the floor a little at a time, then along under the wall.
    for (int frame = 0; frame < 200; ++frame) {
        if (frame % 2 == 0) SendMove(claimed += frame < 100 ? Vector3{0, -0.04f, 0} : Vector3{0.1f, 0, 0});
        net.Step();
    }
    EXPECT_GT(Server(a)->transform().position().y, -0.6f) << "not inside the floor";
    EXPECT_LT(Server(a)->transform().position().x, 3.f) << "not past the wall";
    EXPECT_GT(RefusedMoves(a), 0u);
    ExpectHonestPlayerUnaffected();
}

TEST_F(LyingClient, AnHonestRunnerOnAJitteryLossyLinkIsNeverCorrected) {
    net.network.settings.latency = 0.04;
    net.network.settings.jitter = 0.03;
    net.network.settings.loss = 0.1;
    In(*b, [&] { Engine::Input::state().KeyDown(Engine::KeyCode::LeftShift); });
    for (int turn = 0; turn < 4; ++turn) {
        In(*b, [&] { Engine::Input::state().KeyDown(turn % 2 ? Engine::KeyCode::A : Engine::KeyCode::D); });
        net.StepSeconds(1.5);
        In(*b, [&] { Engine::Input::state().KeyUp(turn % 2 ? Engine::KeyCode::A : Engine::KeyCode::D); });
    }
    ExpectHonestPlayerUnaffected();
    EXPECT_GT(Vector3::Distance(Server(b)->transform().position(), bStart), 15.f) << "ran";
}

struct StateCase {
    const char* name;
    std::function<void(BaseNetworkPlayer&)> impose;
};

class LyingClientState : public LyingClient, public testing::WithParamInterface<StateCase> {};

TEST_P(LyingClientState, MovesAgainstTheServersStateAreRefusedAfterTheGrace) {
    In(*host, [&] { GetParam().impose(*Server(a)); });
    net.StepSeconds(BaseNetworkPlayer::MoveLimitsGrace + 0.5);
    const Vector3 held = Server(a)->transform().position();
    Vector3 claimed = held;
    // Walking pace, which a free player may do.
    for (int frame = 0; frame < 60; ++frame) {
        if (frame % 2 == 0) SendMove(claimed += Vector3{0, 0, 3.f / 30});
        net.Step();
    }
    EXPECT_LT(Vector3::Distance(Server(a)->transform().position(), held), 0.05f);
    EXPECT_GT(RefusedMoves(a), 0u);
    ExpectHonestPlayerUnaffected();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LyingClientState,
    testing::Values(StateCase{"dead", [](BaseNetworkPlayer& p) { p.ServerSetStatus(PlayerStatus::Death); }},
                    StateCase{"controlLocked", [](BaseNetworkPlayer& p) { p.IsControlLockedByServer = true; }}),
    [](const auto& p) { return std::string(p.param.name); });

// Every object under a player, however deep.
std::size_t Descendants(const Engine::Transform& t) {
    std::size_t n = 0;
    for (int i = 0; i < t.childCount(); ++i) n += 1 + Descendants(*t.GetChild(i));
    return n;
}

TEST_F(LyingClient, LoadoutSpamIsBoundedAndUnknownIdsAreRefusedQuietly) {
    auto* serverEquipment = Server(a)->sceneObject().GetComponent<EquipmentManager>();
    const std::size_t onHostBefore = Descendants(Server(a)->transform());
    const std::size_t atBBefore = Descendants(View(b, a).transform());
    LogCapture log;
    // Two loadouts whose models are alike in size (a scoped rifle brings its lens and scope camera along).
    const EquipmentsInfo loadouts[] = {{"item.akm", "item.m4a1", "item.heg"}, {"item.ump", "item.m4a1", "item.heg"}};
    int sent = 0;
    // Three changes a frame (180 a second) for three seconds, every tenth naming an unknown item.
    for (int frame = 0; frame < 180; ++frame) {
        In(*a, [&] {
            auto* equipment = Local(a)->sceneObject().GetComponent<EquipmentManager>();
            for (int i = 0; i < 3; ++i, ++sent)
                equipment->CmdEquip(sent % 10 == 9 ? EquipmentsInfo{"item.nope", "", ""} : loadouts[sent % 2]);
        });
        net.Step();
    }
    net.StepSeconds(1);
    // The loadout came at the start of this life: every one of them is refused.
    EXPECT_EQ(serverEquipment->refusedRequestCount(), static_cast<std::uint64_t>(sent));
    EXPECT_EQ(log.Count("Unable to find equipment", Engine::LogLevel::Error), 0u) << "never relayed";
    EXPECT_LT(log.Count("equipment request refused", Engine::LogLevel::Warning), 6u) << "not a line per request";
    // The old models went with their slots: the player object did not grow.
    EXPECT_LE(Descendants(Server(a)->transform()), onHostBefore);
    EXPECT_LE(Descendants(View(b, a).transform()), atBBefore);
    ExpectHonestPlayerUnaffected();
}

TEST_F(LyingClient, UnknownEquipmentIsRefusedAndCountedOnce) {
    auto* serverEquipment = Server(a)->sceneObject().GetComponent<EquipmentManager>();
    const EquipmentsInfo before = serverEquipment->CurrentEquipmentInfo.value();
    In(*a, [&] { Local(a)->sceneObject().GetComponent<EquipmentManager>()->CmdEquip({"item.akm", "item.nope", ""}); });
    net.Step(5);
    EXPECT_EQ(serverEquipment->unknownIdRefusalCount(), 1u);
    EXPECT_EQ(serverEquipment->CurrentEquipmentInfo.value().SecondaryWeaponId, before.SecondaryWeaponId);
}

TEST_F(LyingClient, ASecondLoadoutInOneLifeIsRefusedAndKeepsWhatWasSpent) {
    auto* serverEquipment = Server(a)->sceneObject().GetComponent<EquipmentManager>();
    const EquipmentsInfo first = serverEquipment->CurrentEquipmentInfo.value();
    Engine::SceneObject* third = serverEquipment->Equipped[2].get();
    ASSERT_NE(third, nullptr);
    const EquipmentsInfo other{"item.ump", "item.m4a1", "item.heg"};
    ASSERT_FALSE(other == first);
    In(*a, [&] { Local(a)->sceneObject().GetComponent<EquipmentManager>()->CmdEquip(other); });
    net.StepSeconds(1.5);
    EXPECT_EQ(serverEquipment->refusedRequestCount(), 1u);
    EXPECT_TRUE(serverEquipment->CurrentEquipmentInfo.value() == first);
    EXPECT_EQ(serverEquipment->Equipped[2].get(), third) << "the third item, and what it has left, stays";
    // Dead and back: the new life takes a loadout.
    NewLife(a);
    In(*a, [&] { Local(a)->sceneObject().GetComponent<EquipmentManager>()->CmdEquip(other); });
    net.StepSeconds(1.5);
    EXPECT_EQ(serverEquipment->refusedRequestCount(), 1u);
    EXPECT_TRUE(serverEquipment->CurrentEquipmentInfo.value() == other);
}

TEST_F(LyingClient, EachLoadoutChangeReplacesTheThirdPersonModels) {
    std::vector<std::size_t> sizes;
    // Two loadouts whose models are alike in size (a scoped rifle brings its lens and scope camera along).
    const EquipmentsInfo loadouts[] = {{"item.akm", "item.m4a1", "item.heg"}, {"item.ump", "item.m4a1", "item.heg"}};
    for (int change = 0; change < 6; ++change) {
        NewLife(a);  // one loadout a life
        In(*a, [&] { Local(a)->sceneObject().GetComponent<EquipmentManager>()->CmdEquip(loadouts[change % 2]); });
        net.StepSeconds(1.2);  // within the pace of a hand
        sizes.push_back(Descendants(View(b, a).transform()));
    }
    for (std::size_t i = 2; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], sizes[i - 2]) << "change " << i;
}

TEST_F(LyingClient, DisplayNamesFollowTheBackEndsRuleBeforeTheyAreStoredOrRelayed) {
    const std::string good = "Alice";
    In(*a, [&] { Local(a)->CmdUploadName(good); });
    net.Step(6);
    ASSERT_EQ(View(b, a).GetComponent<BaseNetworkPlayer>()->PlayerName.value(), good);
    const std::string bad[] = {std::string(26, 'x'), "", "   ", "tab\there", "bell\x07", "\xE2\x80\xAE" "evil"};
    for (const std::string& name : bad) {
        net.StepSeconds(1.1);  // the pace of a hand: only the rule refuses these
        In(*a, [&] { Local(a)->CmdUploadName(name); });
        net.Step(6);
        EXPECT_EQ(Server(a)->PlayerName.value(), good) << name;
        EXPECT_EQ(View(b, a).GetComponent<BaseNetworkPlayer>()->PlayerName.value(), good) << name;
    }
    EXPECT_EQ(Server(a)->refusedNameCount(), std::size(bad));
}

TEST_F(LyingClient, ANameFloodIsNeitherStoredNorRelayedAndTheFlooderIsDisconnected) {
    LogCapture log;
    const std::uint64_t relayedBefore = In(*host, [] { return NetworkSystem::Current().manager->transport->stats.bytesSent; });
    // A 64 KB name sixty times a second.
    const std::string huge(64 * 1024 - 1, 'n');
    for (int frame = 0; frame < 60 && NetworkSystem::Of(*a).client().isConnected(); ++frame) {
        In(*a, [&] { Local(a)->CmdUploadName(huge); });
        net.Step();
    }
    net.Step(10);
    EXPECT_TRUE(log.Contains("inbound flood")) << log.Dump();
    EXPECT_FALSE(NetworkSystem::Of(*a).client().isConnected());
    EXPECT_EQ(NetworkSystem::Of(*a).client().serverReason().rfind("inbound flood", 0), 0u);
    const std::uint64_t relayed = In(*host, [] { return NetworkSystem::Current().manager->transport->stats.bytesSent; }) - relayedBefore;
    EXPECT_LT(relayed, 64u * 1024) << "nothing of it went out again";
    net.StepSeconds(1);
    ExpectHonestPlayerUnaffected();
}

TEST_F(LyingClient, RelaysArePacedByTheHeldItem) {
    auto* actions = Server(a)->sceneObject().GetComponent<EquipmentRemoteActions>();
    // 1,500 a second for a second: under the inbound budget, far over any gun's rate of fire.
    for (int frame = 0; frame < 60; ++frame) {
        In(*a, [&] {
            auto* mine = Local(a)->sceneObject().GetComponent<EquipmentRemoteActions>();
            for (int i = 0; i < 25; ++i) mine->CmdCustomAction3({0, 1, 2});
        });
        net.Step();
    }
    net.Step(5);
    const std::uint64_t relayed = 1500 - actions->droppedRelayCount();
    EXPECT_GT(relayed, 5u) << "what the gun can do still goes out";
    EXPECT_LT(relayed, 40u) << "a gun fires no more than a dozen times a second";
    EXPECT_TRUE(NetworkSystem::Of(*a).client().isConnected());
    ExpectHonestPlayerUnaffected();
}

TEST_F(LyingClient, AHitClaimedAboveAVictimBehindCoverIsRefused) {
    // B hides behind the wall, A stands on the open side; A claims a point above B's head, which it can see.
    In(*b, [&] { Engine::Input::state().KeyUp(Engine::KeyCode::W); });
    In(*host, [&] {
        Server(b)->ServerTeleport({5, 0, 0}, Engine::Quaternion::identity());
        Server(a)->ServerTeleport({-5, 0, 0}, Engine::Quaternion::identity());
    });
    net.StepSeconds(0.5);
    const float hp = Server(b)->HP.value();
    auto* actions = Server(a)->sceneObject().GetComponent<EquipmentRemoteActions>();
    In(*a, [&] {
        auto* mine = Local(a)->sceneObject().GetComponent<EquipmentRemoteActions>();
        auto* gun = dynamic_cast<const IGunHitProfileSource*>(
            Local(a)->sceneObject().GetComponent<EquipmentManager>()->CurrentHoldingEquipable());
        ASSERT_NE(gun, nullptr);
        const GunHitProfile profile = gun->HitProfile();
        const Vector3 eye = Local(a)->sceneObject().GetComponent<Control::FirstPersonController>()->cameraTransform->position();
        const Vector3 above = Server(b)->transform().position() + Vector3{0, 5, 0};
        mine->CmdHitCharacter(NetworkSystem::Of(*a).client().FindSpawned(Local(b)->netId()), BodyPartType::Head,
                              profile.Damage, static_cast<DamageType>(profile.damageType), eye - above);
    });
    net.Step(5);
    EXPECT_EQ(actions->hitValidator.refusedCount(HitRefusal::OffTarget), 1u);
    EXPECT_EQ(Server(b)->HP.value(), hp);
}

}  // namespace
}  // namespace Korvane::Tessary
