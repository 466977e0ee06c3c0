// A bot in the flat test arena: its difficulty rows, what its search sees (the field-of-view cone, a wall
// in the way) and how it reacts to damage in each state.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Physics.h"
#include "game/control/FirstPersonController.h"
#include "game/modes/BOT.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkTransform.h"
#include "tests/modes/DeathMatchPeers.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Engine::Vector3;
using Netcode::Testing::In;

// A match with one host device, the host's own player and one bot. The bot's thinking happens on
// the host, so the tests work on it inside In(*host, …).
class BotInTheArena : public testing::Test, public Testing::DeathMatchPeers {
protected:
    Peer* host = nullptr;
    BOT* bot = nullptr;
    Tessary::BaseNetworkPlayer* target = nullptr;  // the host's own player

    void SetUp() override {
        host = &AddDevice("host");
        // Set before StartMatch, because the match creates its bots from this number.
        In(*host, [] { DeathMatch::BOTCount() = 1; });
        StartMatch({host}, Testing::kTestArena);
        ASSERT_EQ(Mode(*host)->bots().size(), 1u);
        bot = Mode(*host)->bots()[0]->GetComponent<BOT>();
        target = Player(*host, LocalPlayerId(*host));
    }
    void Place(Engine::SceneObject& o, Vector3 at, float yaw) {
        In(*host, [&] {
            o.GetComponent<Netcode::NetworkTransform>()->ServerTeleport(at, Engine::Quaternion::Euler(0, yaw, 0));
            // The yaw goes to the controller as well as to the transform, so that the two agree on
            // which way the object faces.
            if (auto* c = o.GetComponent<Tessary::Control::FirstPersonController>()) c->SetRotation(Vector3{0, yaw, 0}, Vector3{});
        });
    }
    // With both placed and the bodies moved there, the bot searches once.
    bool Sees(Vector3 botAt, float yaw, Vector3 targetAt) {
        In(*host, [&] { bot->SetEnabled(false); });  // holds still; the test runs its search
        Place(bot->sceneObject(), botAt, yaw);
        Place(target->sceneObject(), targetAt, 0);
        // Two network steps let both teleports take effect before the search runs.
        net.Step(2);
        return In(*host, [&] {
            // Physics queries use the bodies' positions, so the moved transforms are pushed to
            // them first; otherwise the search could test the old places.
            Engine::Physics::SyncTransforms();
            bot->PerformSearch();
            // Compared with the target itself, so finding nothing or finding something else both
            // count as not seen.
            return bot->DetectedPlayer.get() == &target->sceneObject();
        });
    }
};

TEST_F(BotInTheArena, DifficultyRowsGetHarderAndAnIndexOutsideTheTableChangesNothing) {
    In(*host, [&] {
        ASSERT_EQ(bot->BOTDifficultySettings.size(), 5u);
        for (std::size_t i = 1; i < 5; ++i) {
            // Only the aim speed has to rise with each row. Radius, search interval and field of
            // view may stay equal between neighbours but must not get easier.
            const auto& easier = bot->BOTDifficultySettings[i - 1];
            const auto& harder = bot->BOTDifficultySettings[i];
            EXPECT_GE(harder.OverlapseRadius, easier.OverlapseRadius) << i;
            EXPECT_LE(harder.SearchInterval, easier.SearchInterval) << i;
            EXPECT_GE(harder.HalfFOV, easier.HalfFOV) << i;
            EXPECT_GT(harder.AimSpeed, easier.AimSpeed) << i;
        }
        EXPECT_EQ(bot->currentDifficulty, BOTDifficulty::Normal) << "the default of the mode's static";
        bot->SetDifficulty(static_cast<int>(BOTDifficulty::SuperHard));
        const auto& row = bot->BOTDifficultySettings[4];
        EXPECT_EQ(bot->overlapRadius, row.OverlapseRadius);
        EXPECT_EQ(bot->SearchInterval, row.SearchInterval);
        EXPECT_EQ(bot->HalfFOV, row.HalfFOV);
        EXPECT_EQ(bot->aimSpeed, row.AimSpeed);
        EXPECT_EQ(bot->AimWhileFire, row.AimWhileFire);
        // 5 is one past the last row and -1 is before the first. Both are refused whole, leaving
        // the difficulty and the values copied from its row as they were.
        for (int bad : {5, -1}) {
            bot->SetDifficulty(bad);
            EXPECT_EQ(bot->currentDifficulty, BOTDifficulty::SuperHard) << bad;
            EXPECT_EQ(bot->overlapRadius, row.OverlapseRadius) << bad;
        }
    });
}

TEST_F(BotInTheArena, TheSearchSeesInsideItsConeAndNotThroughTheWalls) {
    // A fixed half angle, whatever the difficulty row says, puts the 44° and 47° cases on either
    // side of the edge.
    In(*host, [&] { bot->HalfFOV = 45; });
    EXPECT_TRUE(Sees({-20, 0, -20}, 0, {-20, 0, -8})) << "straight ahead, open ground";
    // The target is 12 units ahead, so 44° means 12 × tan 44°, about 11.6 units sideways, and 47°
    // below about 12.9.
    EXPECT_TRUE(Sees({-20, 0, -20}, 0, {-20 + 12 * std::tan(44 * Engine::Mathf::Deg2Rad), 0, -8})) << "44° to the right";
    EXPECT_FALSE(Sees({-20, 0, -20}, 0, {-20 + 12 * std::tan(47 * Engine::Mathf::Deg2Rad), 0, -8})) << "47° to the right";
    EXPECT_FALSE(Sees({-20, 0, -20}, 180, {-20, 0, -8})) << "behind";
    // This case and the next have the same facing and the same distance of 20 units; only z
    // differs, so the wall decides the result.
    EXPECT_TRUE(Sees({-10, 0, 15}, 90, {10, 0, 15})) << "past the end of the wall";
    EXPECT_FALSE(Sees({-10, 0, 0}, 90, {10, 0, 0})) << "the wall is in the way";
    // The target is straight ahead, in the middle of the cone, so only the distance of 55 units
    // can rule it out.
    EXPECT_FALSE(Sees({-30, 0, 20}, 0, {-30, 0, 20 + 55})) << "beyond the search radius";
}

TEST_F(BotInTheArena, DamageTurnsAWanderingBotRoundButNotAnAttackingOne) {
    In(*host, [&] {
        bot->SwitchState(BOT::State::Attack);
        // The end time serves as the sign of a turn: if the hit leaves it unchanged, none was
        // started.
        const float before = bot->rotateEndTime;
        bot->OnDamaged(20, {1, 0, 0});
        EXPECT_EQ(bot->rotateEndTime, before);
        bot->SwitchState(BOT::State::Wondering);
        bot->OnDamaged(20, {1, 0, 0});
        EXPECT_EQ(bot->rotateAngle, bot->AttackRotateAngle);
        // The turn lasts between rotateDur.x and rotateDur.y. No frame passes between the hit and
        // these checks, so time() still gives the moment of the hit.
        EXPECT_GE(bot->rotateEndTime, Engine::Time::time() + bot->rotateDur.x);
        EXPECT_LE(bot->rotateEndTime, Engine::Time::time() + bot->rotateDur.y);
    });
}

TEST_F(BotInTheArena, OnlyTheHostSwitchesBotsOn) {
    Peer& client = AddDevice("client");
    In(client, [] {
        // The address is the name that the host device was given in SetUp.
        KeshNetworkManager::Singleton()->networkAddress = "host";
        KeshNetworkManager::Singleton()->StartClient();
    });
    net.Step(40);
    // The net id is the same on both peers, which is how the client's own copy of the bot is
    // found.
    const std::uint32_t botId = In(*host, [&] { return bot->sceneObject().GetComponent<Netcode::NetworkIdentity>()->netId(); });
    In(client, [&] {
        BOT* copy = Player(client, botId)->sceneObject().GetComponent<BOT>();
        EXPECT_FALSE(copy->enabled()) << "bots think on the host only";
        copy->SetEnabled(true);
        // No step runs in between, so the refusal happens within SetEnabled itself and not on a
        // later frame.
        EXPECT_FALSE(copy->enabled());
    });
    // Exactly one line: the forced attempt logs, while the copy arriving switched off does not.
    EXPECT_EQ(log.Count("only the server can activate bot control"), 1u);
}

}  // namespace
}  // namespace Korvane
