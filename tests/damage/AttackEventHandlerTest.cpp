/*
 * Feeds hits straight into the server's attack handler on one hosting peer, then checks the
 * victim's health and status, the health shown on screen and the order of the raised events. The
 * fixture starts a match and subscribes to the handler's hit and death events and to the victim's
 * damage report; the three recorders share one list, so their order can be compared. A test sets
 * the health, sends a hit, lets the network step so that the report arrives, and reads the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "game/content/PlayerTemplate.h"
#include "game/hud/MatchHud.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/player/damage/ReqHandlersCenter.h"
#include "netcode/NetworkIdentity.h"
#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"
#include "tests/support/DeathMatchMode.h"
#include "tests/support/MatchPeers.h"

namespace Korvane::Tessary {
namespace {

using Engine::Peer;
using Engine::SceneObject;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::NetworkSystem;
using Netcode::Testing::In;

// Works on whichever peer is current, so it has to run inside that peer's scope. The Menu builder
// is registered before LoadScene asks for it by name.
void RegisterContent() {
    Engine::Templates::Register("NetPlayer", [] { return PlayerTemplate::Build(); });
    Peer::Current().Scenes().Register("Menu", [] {
        TestSupport::CreateDeathMatchMode(3);
        BuildMatchHud();
    });
    Peer::Current().Scenes().LoadScene("Menu");
}

// A host with its own player as the victim; hits are handed to the handler as the hit command would. The
// damage report is a target call, so it arrives after the events raised during the hit.
class AttackEventHandler : public ::testing::Test {
protected:
    TestSupport::GameNetPeers net;
    Peer* host = nullptr;
    BaseAttackEventHandler* handler = nullptr;
    BaseNetworkPlayer* victim = nullptr;
    // Damage is written in tenths, so 9.5 reads "95" and the cast to int keeps the half point.
    std::vector<std::string> events;

    void SetUp() override {
        const auto peers = TestSupport::AddMatchPeers(net, {"host"}, RegisterContent, "NetPlayer");
        host = peers[0];
        // A fatal failure here leaves SetUp and GoogleTest then skips the test body, so the
        // lookups below run on a started match.
        ASSERT_TRUE(TestSupport::StartMatch(net, peers, 5));
        In(*host, [&] {
            handler = ReqHandlersCenter::Find<BaseAttackEventHandler>();
            victim = NetworkSystem::Of(*host).client().localPlayer()->sceneObject().GetComponent<BaseNetworkPlayer>();
            handler->ServerHitCharacterEventHandlers.Add(
                [this](NetworkIdentity*, BodyPartType, float d, DamageType, Vector3, NetworkIdentity*) {
                    events.push_back("hit " + std::to_string(static_cast<int>(d * 10)));
                });
            handler->ServerCharacterDeathEventHandlers.Add(
                [this](NetworkIdentity*, BodyPartType, float d, DamageType, Vector3, NetworkIdentity*) {
                    events.push_back("death " + std::to_string(static_cast<int>(d * 10)));
                });
            victim->OnDamagedEventHandlers.Add([this](float d, Vector3) {
                events.push_back("report " + std::to_string(static_cast<int>(d * 10)));
            });
        });
    }
    // The hit has no shooter. The left knee is the default because its damage is not multiplied:
    // 40 takes 100 down to 60.
    void Hit(float damage, BodyPartType part = BodyPartType::LeftKnee) {
        In(*host, [&] { handler->OnHitCharacter(victim->netIdentity(), part, damage, DamageType::AKM, {0, 0, 1}, nullptr); });
        net.Step(2);
    }
    void SetHealth(float hp) {
        In(*host, [&] { victim->HP = hp; });
    }
};

struct HitCase {
    const char* name;
    float health;
    float damage;
    BodyPartType part;
    float healthAfter;
    PlayerStatus status;
    std::vector<std::string> events;
    const char* shown;  // on the victim's status panel
};

class AttackEventHandlerTable : public AttackEventHandler, public ::testing::WithParamInterface<HitCase> {};

TEST_P(AttackEventHandlerTable, OneHit) {
    const HitCase& c = GetParam();
    SetHealth(c.health);
    Hit(c.damage, c.part);
    EXPECT_FLOAT_EQ(victim->HP.value(), c.healthAfter);
    EXPECT_EQ(victim->playerStatus.value(), c.status);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(In(*host, [] { return PlayerStatusUI::Singleton()->SelfHPValue->text(); }), c.shown);
}

// A head hit counts one and a half times: 40 becomes 60 and leaves 40 of 100, while the knee takes
// the plain 40. Death comes at exactly 0, and its event precedes the hit event. With 10 - 9.5 =
// 0.5 left the victim lives and the panel shows 1, so a living player is not shown with 0 health.
INSTANTIATE_TEST_SUITE_P(
    Table, AttackEventHandlerTable,
    testing::Values(HitCase{"headShot40", 100, 40, BodyPartType::Head, 40, PlayerStatus::Live, {"hit 600", "report 600"}, "40"},
                    HitCase{"legShot40", 100, 40, BodyPartType::LeftKnee, 60, PlayerStatus::Live, {"hit 400", "report 400"}, "60"},
                    HitCase{"zeroIsDead", 10, 10, BodyPartType::Pelvis, 0, PlayerStatus::Death,
                            {"death 100", "hit 100", "report 100"}, "0"},
                    HitCase{"halfAPointSurvives", 10, 9.5f, BodyPartType::Pelvis, 0.5f, PlayerStatus::Live,
                            {"hit 95", "report 95"}, "1"}),
    [](const auto& p) { return std::string(p.param.name); });

// The first hit does 30 * 1.5 = 45 and takes 10 down to -35, so health is not clamped at zero. The
// clear drops that hit's entries. On a living victim the second hit would count as 60; on a dead
// one the event carries the raw 40, health stays as it was and no report follows.
TEST_F(AttackEventHandler, AHitOnTheDeadChangesNothingButStillRaisesTheHitEventUnmultiplied) {
    SetHealth(10);
    Hit(30, BodyPartType::Head);
    events.clear();
    Hit(40, BodyPartType::Head);
    EXPECT_FLOAT_EQ(victim->HP.value(), 10 - 45.f);
    EXPECT_EQ(events, (std::vector<std::string>{"hit 400"}));
}

TEST_F(AttackEventHandler, ANotAcceptingHandlerOrAnUnknownTargetDoesNothing) {
    handler->AcceptingCharacterHitRequest = false;
    Hit(50);
    EXPECT_FLOAT_EQ(victim->HP.value(), 100);
    EXPECT_TRUE(events.empty());
    handler->AcceptingCharacterHitRequest = true;
    // Neither a missing target nor the handler's own object is a player, so the call must return
    // before it raises an event.
    In(*host, [&] { handler->OnHitCharacter(nullptr, BodyPartType::Head, 50, DamageType::AKM, {}, nullptr); });
    In(*host, [&] {
        handler->OnHitCharacter(handler->sceneObject().GetComponent<NetworkIdentity>(), BodyPartType::Head, 50,
                                DamageType::AKM, {}, nullptr);
    });
    EXPECT_TRUE(events.empty());
}

TEST_F(AttackEventHandler, WithoutAutoRespawnTheDeadStayDeadAndAFailingSubscriberIsOnlyLogged) {
    handler->AutoRespawn = false;
    // Subscribed after the fixture's recorder, so "death 2000" is already in the list when this
    // one throws. The hit event and the report must still follow, which shows that the exception
    // does not cut the hit short.
    handler->ServerCharacterDeathEventHandlers.Add(
        [](NetworkIdentity*, BodyPartType, float, DamageType, Vector3, NetworkIdentity*) { throw std::runtime_error("mode broke"); });
    Engine::LogCapture log;
    Hit(200);
    EXPECT_EQ(events, (std::vector<std::string>{"death 2000", "hit 2000", "report 2000"}));
    EXPECT_TRUE(log.Contains("mode broke"));
    // Leaves time for a respawn to happen before the status is read.
    net.StepSeconds(4);
    EXPECT_EQ(victim->playerStatus.value(), PlayerStatus::Death);
}

}  // namespace
}  // namespace Korvane::Tessary
