// The road of one shot across three peers: a client's gun hits another client's head, the server checks
// the claim and its deathmatch handler applies the damage; the victim's screen shows where it came
// from, the shooter's the head-shot cross, health reaches every peer, and a kill ends with the handler's
// own respawn. Claims the server cannot have seen happen change nothing.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/content/PlayerTemplate.h"
#include "game/control/FirstPersonController.h"
#include "game/hud/MatchHud.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/BodyPart.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/player/damage/EquipmentRemoteActions.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "game/weapons/Gun.h"
#include "game/weapons/GunTemplates.h"
#include "game/weapons/ShotEffects.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkTransform.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/DeathMatchMode.h"
#include "tests/support/Floor.h"
#include "tests/support/MatchPeers.h"

namespace Korvane::Tessary {
namespace {

using Engine::Peer;
using Engine::SceneObject;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::NetworkSystem;
using Netcode::Testing::In;

// Each peer builds the same scene, including the deathmatch mode whose handler turns accepted
// claims into lost health.
void RegisterContent() {
    RegisterGunTemplates();
    Engine::Templates::Register("NetPlayer", [] {
        SceneObject* p = PlayerTemplate::Build();
        // The refusal tests call the hit command on this component directly. It is added only when
        // the template has not already done so, which avoids a second one on the same player.
        if (!p->GetComponent<EquipmentRemoteActions>()) p->AddComponent<EquipmentRemoteActions>();
        return p;
    });
    Peer::Current().Scenes().Register("Menu", [] {
        TestSupport::CreateFloor(1200);
        TestSupport::CreateDeathMatchMode(7);
        SceneObject::Create("ParticlePool")->AddComponent<ParticlePool>();
        BuildMatchHud();
    });
    Peer::Current().Scenes().LoadScene("Menu");
}

// The host runs the server, A shoots and B is the victim, so claim, decision and result each
// belong to a different peer. Players are placed through the server, and tests compare what the
// three peers see after enough steps for the values to travel.
class OneShotRoad : public TestSupport::GameHostAndTwoClients {
protected:
    uint32_t shooterId = 0, victimId = 0;

    void SetUp() override {
        ASSERT_TRUE(TestSupport::StartMatch(net, AddPeers(RegisterContent, "NetPlayer")));
        shooterId = NetworkSystem::Of(*a).client().localPlayer()->netId();
        victimId = NetworkSystem::Of(*b).client().localPlayer()->netId();
        const uint32_t hostPlayer = NetworkSystem::Of(*host).client().localPlayer()->netId();
        Place(shooterId, {0, 0, 0});
        Place(victimId, {0, 0, 6});
        // Behind the shooter and off to the side, out of the line of fire along z.
        Place(hostPlayer, {12, 0, -12});
        // Needed on the victim's peer only: the indicator measures the direction of a hit against
        // this transform.
        In(*b, [&] { DamageIndicator::Singleton()->Setup(Player(b, victimId).transform()); });
        net.StepSeconds(1.5);  // past the hold time, positions settled everywhere
    }

    // The server moves a player and tells its owner; every peer follows.
    void Place(uint32_t id, Vector3 position) {
        In(*host, [&] {
            NetworkSystem::Of(*host).server().FindSpawned(id)->sceneObject().GetComponent<Netcode::NetworkTransform>()->ServerTeleport(
                position, Engine::Quaternion::identity());
        });
    }

    SceneObject& Player(Peer* viewer, uint32_t id) {
        return NetworkSystem::Of(*viewer).client().FindSpawned(id)->sceneObject();
    }
    BaseNetworkPlayer* Victim(Peer* viewer) { return Player(viewer, victimId).GetComponent<BaseNetworkPlayer>(); }
    Control::FirstPersonController* Controller() {
        return Player(a, shooterId).GetComponent<Control::FirstPersonController>();
    }
    // Works on A's copies without entering A's scope itself, so call it from inside In(*a, ...).
    Vector3 VictimHeadSeenByShooter() {
        for (BodyPart* part : Player(a, victimId).GetComponentsInChildren<BodyPart>(true))
            if (part->bodyPartType == BodyPartType::Head) return part->transform().position();
        return {};
    }
    // Fires one real shot through the controller. The 12 steps after the release let the claim
    // reach the server and the new health return to all peers. They also space out repeated calls,
    // so that three in a row are all accepted.
    void HeadShot() {
        In(*a, [&] {
            // A steady aim: the spread has its own tests.
            Player(a, shooterId).GetComponentInChildren<Gun>(true)->mechanism.accuracy().SetCurrentAccuracy(100);
            Engine::Transform* rig = Controller()->cameraTransform;
            // Aimed anew at each call, so the rotation left by an earlier shot does not matter.
            rig->SetRotation(Engine::Quaternion::LookRotation(VictimHeadSeenByShooter() - rig->position()));
            Controller()->Inputs.SetIsTriggerPulled(true);
        });
        net.Step();
        In(*a, [&] { Controller()->Inputs.SetIsTriggerPulled(false); });
        net.Step(12);
    }
    // Reads the viewer's own copy of the synced value, so a difference between peers shows up as a
    // failure for that peer.
    float HealthSeenBy(Peer* p) { return In(*p, [&] { return Victim(p)->HP.value(); }); }
    PlayerStatus StatusSeenBy(Peer* p) { return In(*p, [&] { return Victim(p)->playerStatus.value(); }); }
};

TEST_F(OneShotRoad, AHeadShotCostsOneAndAHalfTimesTheDamageAndEveryPeerSeesIt) {
    HeadShot();
    // 30 * 1.5 = 45, which leaves 55.
    for (Peer* p : {host, a, b}) EXPECT_FLOAT_EQ(HealthSeenBy(p), 100 - 30 * 1.5f) << p->name();
    // The victim's owner got the damage report: an arc for 45 damage.
    In(*b, [&] {
        DamageIndicatorObject* arc = DamageIndicator::Singleton()->damageIndocatorsPool[0];
        EXPECT_TRUE(arc->isDisplayed);
        // The arc grows with the share of health lost: 45 of 100 gives 0.03 + 0.33 * 0.45 =
        // 0.1785.
        EXPECT_NEAR(arc->fillAmount(), 0.03f + 0.33f * 0.45f, 1e-4f);
        EXPECT_EQ(PlayerStatusUI::Singleton()->SelfHPValue->text(), "55");
    });
    In(*a, [&] {
        auto* hitcross = HitcrossManager::singleton();
        EXPECT_EQ(hitcross->HitCross->color.r, hitcross->HeadShotColor.r);
        EXPECT_EQ(hitcross->HitCross->color.g, hitcross->HeadShotColor.g);
        // The indicator is for the one who was hit, so the shooter's stays dark.
        EXPECT_TRUE(DamageIndicator::Singleton()->damageIndocatorsPool[0]->isDisplayed == false);
    });
}

TEST_F(OneShotRoad, AKillSetsDeathEverywhereAndTheHandlerBringsThePlayerBackAfterThreeSeconds) {
    int deaths = 0;
    In(*host, [&] {
        ReqHandlersCenter::Find<BaseAttackEventHandler>()->ServerCharacterDeathEventHandlers.Add(
            [&](NetworkIdentity*, BodyPartType, float, DamageType, Vector3, NetworkIdentity*) { ++deaths; });
    });
    // 100 falls to 55, then to 10, and the third hit kills.
    for (int i = 0; i < 3; ++i) HeadShot();  // 45 + 45 + 45
    EXPECT_EQ(deaths, 1);
    for (Peer* p : {host, a, b}) {
        EXPECT_EQ(StatusSeenBy(p), PlayerStatus::Death) << p->name();
        // Health is not held at zero: the last hit takes it from 10 to -35, and all peers get that
        // value.
        EXPECT_FLOAT_EQ(HealthSeenBy(p), 100 - 135.f) << p->name();
    }
    EXPECT_TRUE(In(*b, [&] { return Victim(b)->IsControlLockedByServer.value(); }));
    // Still under three seconds after the kill, counting the steps that ended the last HeadShot.
    // The 0.8 that follows carries it past three.
    net.StepSeconds(2.5);
    EXPECT_EQ(StatusSeenBy(b), PlayerStatus::Death);
    net.StepSeconds(0.8);
    for (Peer* p : {host, a, b}) {
        EXPECT_EQ(StatusSeenBy(p), PlayerStatus::Live) << p->name();
        EXPECT_FLOAT_EQ(HealthSeenBy(p), 100.f) << p->name();
    }
}

// A hit claim the server has to judge. The reason is the text its refusal must leave in the log,
// so a claim turned down on other grounds fails the test.
struct Forgery {
    const char* name;
    float damage;
    float victimZ;  // where the victim stands
    bool wall;
    int claims;     // sent in one frame
    const char* reason;
};

class OneShotRoadRefusal : public OneShotRoad, public ::testing::WithParamInterface<Forgery> {};

// The claim is sent straight through the command, without the gun, so no client-side check comes
// first and the server's decision alone is tested.
TEST_P(OneShotRoadRefusal, LeavesHealthUnchanged) {
    const Forgery& f = GetParam();
    Place(victimId, {0, 0, f.victimZ});
    if (f.wall)
        for (Peer* p : {host, a, b})
            In(*p, [&] {
                // Each peer has its own scene, so the wall is built in all three. It stands
                // halfway: at z 10 for a victim at 20.
                auto* wall = SceneObject::Create("Wall");
                wall->transform().SetPosition({0, 1.5f, f.victimZ / 2});
                wall->AddComponent<Engine::BoxCollider>()->SetSize({10, 5, 0.5f});
                Engine::Physics::SyncTransforms();
            });
    // Gives the server time to settle the new position before range and sight are judged.
    net.StepSeconds(0.5);
    Engine::LogCapture log;
    In(*a, [&] {
        auto* actions = Player(a, shooterId).GetComponent<EquipmentRemoteActions>();
        NetworkIdentity* target = Player(a, victimId).GetComponent<NetworkIdentity>();
        // All claims go out before the next network step. The last argument points from the victim
        // back to the shooter at the origin.
        for (int i = 0; i < f.claims; ++i)
            actions->CmdHitCharacter(target, BodyPartType::Pelvis, f.damage, DamageType::AKM, {0, 0, -f.victimZ});
    });
    net.Step(6);
    // Of the 8 claims in the burst 2 count and 6 are refused, so health ends at 100 - 60 = 40. A
    // single forged claim gets no allowance and leaves 100.
    const int allowed = f.claims > 1 ? 2 : 0;  // a bunched burst keeps its jitter allowance
    for (Peer* p : {host, a, b}) EXPECT_FLOAT_EQ(HealthSeenBy(p), 100.f - 30.f * allowed) << p->name();
    EXPECT_EQ(log.Count(f.reason, Engine::LogLevel::Info), static_cast<std::size_t>(f.claims - allowed)) << log.Dump();
}

// Each row breaks one rule and keeps the others. The wall row, for example, uses the normal 30
// damage at 20 units, a distance that passes the range check, so that sight is what decides.
INSTANTIATE_TEST_SUITE_P(
    Table, OneShotRoadRefusal,
    testing::Values(Forgery{"forgedDamage", 10000, 6, false, 1, "damage above the held gun's"},
                    Forgery{"fiveHundredUnitsAway", 30, 500, false, 1, "target out of range"},
                    Forgery{"throughAWall", 30, 20, true, 1, "target not in sight"},
                    Forgery{"burstFasterThanTheInterval", 30, 6, false, 8, "hits faster than the gun's fire interval"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace Korvane::Tessary

namespace Korvane::Tessary {
namespace {

// The claim is an ordinary one, with 30 damage at 6 units and nothing in between, so the shooter's
// status is the only ground for refusal.
TEST_F(OneShotRoad, ADeadShootersClaimIsRefused) {
    In(*host, [&] {
        NetworkSystem::Of(*host).server().FindSpawned(shooterId)->sceneObject().GetComponent<BaseNetworkPlayer>()->ServerSetStatus(
            PlayerStatus::Death);
    });
    // Lets the death spread before A sends its claim. The server already knows, as the status was
    // set there.
    net.Step(3);
    Engine::LogCapture log;
    In(*a, [&] {
        Player(a, shooterId).GetComponent<EquipmentRemoteActions>()->CmdHitCharacter(
            Player(a, victimId).GetComponent<NetworkIdentity>(), BodyPartType::Head, 30, DamageType::AKM, {0, 0, -6});
    });
    net.Step(6);
    EXPECT_FLOAT_EQ(HealthSeenBy(b), 100.f);
    EXPECT_EQ(log.Count("shooter is dead", Engine::LogLevel::Info), 1u);
}

}  // namespace
}  // namespace Korvane::Tessary
