// A Zombie Survival game on the virtual clock: a host and one client, both signed in to a real back-end on a
// temporary SQLite file, on the zombie town at Normal. The host's test hand keeps the two standing players
// alive and shoots the zombies that reach them until the table's first boss round has begun; then the
// zombies win, the result board shows on both devices, and the host's restart settles each device once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "engine/core/Scene.h"
#include "engine/ui/Graphic.h"
#include "game/account/AccountManager.h"
#include "game/account/MatchRewardsPanel.h"
#include "game/hud/DMPlayerPanel.h"
#include "game/account/PlayerAccount.h"
#include "game/content/ZombieTemplates.h"
#include "game/content/ZombieTownMap.h"
#include "game/hud/DMPlayerPanel.h"
#include "game/modes/Zombie.h"
#include "game/modes/ZombieSurvival.h"
#include "tests/account/AccountFixture.h"
#include "tests/modes/SignedInMatchPeers.h"

namespace Korvane {
namespace {

using Account::AccountManager;
using Engine::Peer;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::Testing::In;

// Both lookups run with the given peer current, so the host and the client each get their own
// copies.
class ZombieGame : public Testing::SignedInMatchPeers {
protected:
    static ZombieSurvival* ModeOf(Peer& p) { return In(p, [&] { return p.scene().FindObjectOfType<ZombieSurvival>(); }); }
    static std::vector<Zombie*> Zombies(Peer& p) { return In(p, [&] { return p.scene().FindObjectsOfType<Zombie>(); }); }
};

TEST_F(ZombieGame, NormalRoundsBossDefeatBoardAndOneSettlementEach) {
    Peer& host = AddSignedInDevice("host");
    Peer& client = AddSignedInDevice("client");
    for (Peer* p : {&host, &client}) In(*p, [] { AccountManager::singleton()->AutoLogin(); });
    ASSERT_TRUE(StepUntil([&] {
        return In(host, [] { return AccountManager::IsLogin(); }) && In(client, [] { return AccountManager::IsLogin(); });
    }));
    // Set before StartMatch, because the test measures the rounds against the Normal rows it
    // fetches below, and the mode must be playing by the same ones.
    In(host, [] { ZombieSurvival::difficulty() = Difficulty::Normal; });
    StartMatch({&host, &client}, Content::kZombieTownScene);
    ZombieSurvival* mode = ModeOf(host);
    ZombieSurvival* clientMode = ModeOf(client);
    ASSERT_TRUE(mode && clientMode);
    ASSERT_EQ(mode->playerList.size(), 2u);
    const auto& table = In(host, [&] { return mode->sceneObject().GetComponent<ZombieDifficultySettings>(); })
                            ->GetEachRoundsDifficulttySetting(Difficulty::Normal);
    // Rows are indexed by the round number counted from 0, as CurrentRound is. The scan stops at
    // the first row with a boss and leaves -1 if there is none. The check after it also refuses 0,
    // so an ordinary round comes before the boss.
    int bossRound = -1;
    for (std::size_t r = 0; r < table.difficultyEachRound.size() && bossRound < 0; ++r)
        if (table.difficultyEachRound[r].HaveBoss) bossRound = static_cast<int>(r);
    ASSERT_GT(bossRound, 0) << "the Normal table has no boss round";
    const std::uint32_t hostId = LocalPlayerId(host), clientId = LocalPlayerId(client);
    const float matchStart = static_cast<float>(net.now);

    std::map<std::uint32_t, float> spawnedAt;  // net id → host time of its first frame
    std::vector<float> spawnGaps;
    std::vector<int> gapRounds;
    float lastSpawn = -1;
    int lastRound = 0, bossSeenInRound = -1, zombieHits = 0, kills = 0, expectedScore = 0;
    float largestDivergence = 0;
    bool helping = true;
    std::vector<std::string> middleTexts, hostTexts;

    // One frame of the match: all peers step first, then the host's state is checked and the
    // players helped, then the client's copies are compared. Locals are captured by reference, so
    // clearing `helping` later changes what this lambda does.
    auto frame = [&] {
        net.Step();
        const float now = static_cast<float>(net.now);
        In(host, [&] {
            // The boss comes on top of the cap: with MaxZombies at 20, 21 are allowed once a boss
            // has been noted.
            EXPECT_LE(Zombie::Count(), mode->MaxZombies + (bossSeenInRound >= 0 ? 1 : 0));
            for (Zombie* z : Zombies(host)) {
                const std::uint32_t id = z->sceneObject().GetComponent<NetworkIdentity>()->netId();
                const bool boss = z->sceneObject().GetComponent<ZombieTypeTag>()->zombieType == ZombieType::Boss;
                // emplace reports an insertion just the first time an id is seen, so each zombie
                // is treated as new once, however many frames it lives. Ids of dead zombies stay
                // in the map.
                if (spawnedAt.emplace(id, now).second) {
                    if (boss) {
                        if (bossSeenInRound < 0) bossSeenInRound = mode->CurrentRound.value();
                    } else {
                        // A gap needs an earlier spawn, so the first zombie gives none. The round
                        // is stored at the same index, since the interval to compare with depends
                        // on it.
                        if (lastSpawn >= 0) {
                            spawnGaps.push_back(now - lastSpawn);
                            gapRounds.push_back(mode->CurrentRound.value());
                        }
                        lastSpawn = now;
                    }
                }
            }
            if (!helping) return;
            for (std::uint32_t id : {hostId, clientId}) {
                Tessary::BaseNetworkPlayer* player = Player(host, id);
                // This counts player frames below full health, not strikes: a player left hurt for
                // ten frames adds ten. The test needs just to see it above zero.
                if (player->HP.value() < Tessary::BaseNetworkPlayer::FullHP) ++zombieHits;
                // A player at 59 is filled up again while one at 60 is left hurt, so damage still
                // shows in the count above.
                if (player->HP.value() < 60) player->HP = Tessary::BaseNetworkPlayer::FullHP;
                for (Zombie* z : Zombies(host)) {
                    // Only a zombie that has reached the player and struck is shot.
                    if (z->state.value() != Zombie::State::Live || z->lastAttackTime == Engine::Mathf::MostNegative) continue;
                    if (Vector3::Distance(z->transform().position(), player->transform().position()) > 2.5f) continue;
                    const int score = z->sceneObject().GetComponent<ZombieTypeTag>()->zombieType == ZombieType::Boss
                                          ? mode->BossScore : mode->ZombieScore;
                    // The damage is large enough that one call is counted as one kill. The Live
                    // check at the top of the loop keeps the second player's pass from counting
                    // the same zombie again, and the comparison with TotalZombieDead depends on
                    // that.
                    mode->OnHitCharacter(z->sceneObject().GetComponent<NetworkIdentity>(), Tessary::BodyPartType::Pelvis,
                                         100000, Tessary::DamageType::AKM, {}, player->sceneObject().GetComponent<NetworkIdentity>());
                    ++kills;
                    expectedScore += score;
                }
            }
        });
        // Every copy walks its zombie toward the target itself; compare it with the server's.
        In(client, [&] {
            for (Zombie* z : Zombies(client)) {
                if (z->state.value() != Zombie::State::Live) continue;
                auto* hostCopy = In(host, [&] {
                    NetworkIdentity* i = Netcode::NetworkSystem::Of(host).server().FindSpawned(
                        z->sceneObject().GetComponent<NetworkIdentity>()->netId());
                    return i ? i->sceneObject().GetComponent<Zombie>() : nullptr;
                });
                // The client lags behind the server, so it may still walk a zombie that is dead or
                // gone there; such a pair has no distance worth comparing.
                if (!hostCopy || hostCopy->state.value() != Zombie::State::Live) continue;
                largestDivergence = std::max(largestDivergence,
                                             Vector3::Distance(z->transform().position(), hostCopy->transform().position()));
            }
            // A text is stored when it differs from the last one, so a line shown for many frames
            // makes one entry and the list reads as the sequence the player saw.
            if (clientMode->MiddleText && (middleTexts.empty() || middleTexts.back() != clientMode->MiddleText->text()))
                middleTexts.push_back(clientMode->MiddleText->text());
        });
        In(host, [&] {
            if (mode->MiddleText && (hostTexts.empty() || hostTexts.back() != mode->MiddleText->text()))
                hostTexts.push_back(mode->MiddleText->text());
        });
        const int round = mode->CurrentRound.value();
        // With 50 seconds to a round, the change to round 2 is expected about 100 seconds after
        // matchStart.
        if (round != lastRound) {
            // A round lasts the table's time on the host's clock.
            EXPECT_NEAR(now - matchStart, static_cast<float>(round * mode->TimeEachRound), 1.f) << "round " << round;
            lastRound = round;
        }
    };

    // Zombies there before the loop looks are not timed.
    In(host, [&] {
        // The stored time is never read; having the id in the map is what stops emplace from
        // reporting these zombies as new.
        for (Zombie* z : Zombies(host)) spawnedAt.emplace(z->sceneObject().GetComponent<NetworkIdentity>()->netId(), 0.f);
    });
    const float start = static_cast<float>(net.now);
    float bossSeenAt = -1;
    // The loop runs until 5 seconds after the boss is first seen, with a limit in case it never
    // comes: for a boss in round 4 that is (4 + 1) * 50 + 10 = 260 seconds.
    while (net.now - start < (bossRound + 1) * 50 + 10 && (bossSeenAt < 0 || net.now - bossSeenAt < 5)) {
        frame();
        if (bossSeenInRound >= 0 && bossSeenAt < 0) bossSeenAt = static_cast<float>(net.now);
    }
    // Plain steps, not frame(), let the last kills reach the client without adding new ones before
    // the totals are compared.
    net.Step(3);
    EXPECT_EQ(bossSeenInRound, bossRound);
    EXPECT_GT(zombieHits, 0) << "no zombie reached a standing player";
    EXPECT_GT(kills, 0);
    EXPECT_EQ(mode->ScoreOf(hostId) + mode->ScoreOf(clientId), expectedScore);
    EXPECT_EQ(mode->TotalZombieDead.value(), kills);
    ASSERT_FALSE(spawnGaps.empty());
    // Only a lower bound is checked, with a millisecond of slack for float times: a spawn may come
    // late, but not before the interval of its round has passed.
    for (std::size_t i = 0; i < spawnGaps.size(); ++i)
        EXPECT_GE(spawnGaps[i] + 1e-3f, table.GetDifficulttySetting(gapRounds[i]).ZombieSpawnInterval) << i;
    EXPECT_EQ(hostTexts.front(), "Round 1");
    EXPECT_EQ(middleTexts.front(), "Round 1");
    EXPECT_NE(std::find(middleTexts.begin(), middleTexts.end(), "Round 2"), middleTexts.end());
    EXPECT_NE(std::find(middleTexts.begin(), middleTexts.end(), "Something is coming... "), middleTexts.end());
    // CurrentRound counts from 0 and the label from 1: value 4 shows as Round 5.
    EXPECT_EQ(clientMode->Round->text(), "Round " + std::to_string(mode->CurrentRound.value() + 1));
    EXPECT_EQ(clientMode->localScoreUI->text(), "Score: " + std::to_string(mode->ScoreOf(clientId)));
    std::printf("largest zombie divergence between the client's copy and the host's: %.3f m\n", largestDivergence);
    EXPECT_LE(largestDivergence, 2.5f);

    // The zombies win: nobody helps the standing players any more.
    helping = false;
    const int roundsMade = mode->CurrentRound.value();
    // The 120 seconds bound the wait, so a game that does not end fails the next assertion instead
    // of hanging.
    const float defeatStart = static_cast<float>(net.now);
    while (mode->gameState.value() != GameState::End && net.now - defeatStart < 120) frame();
    ASSERT_EQ(mode->gameState.value(), GameState::End);
    net.Step(3);
    const int finalRound = mode->CurrentRound.value();
    EXPECT_GE(finalRound, roundsMade);
    for (Peer* p : {&host, &client}) {
        ZombieSurvival* m = ModeOf(*p);
        EXPECT_TRUE(m->ResultBoardRoot->activeSelf()) << p->name();
        // The board shows CurrentRound as it stands, without the 1 that the label adds: at value 4
        // it reads 4 rounds, the number completed.
        EXPECT_EQ(m->RoundResult->text(), "You Have Made " + std::to_string(finalRound) + " Rounds") << p->name();
        EXPECT_EQ(m->ZombiesDeadResult->text(), std::to_string(kills) + " Zombies Was Sacrifice ...") << p->name();
        EXPECT_EQ(m->TotalScoreResult->text(), "Total Score: " + std::to_string(expectedScore)) << p->name();
        EXPECT_EQ(m->ScoreBoardPlayerInstances.size(), 2u) << p->name();
        for (const auto& row : m->ScoreBoardPlayerInstances) {
            const auto* panel = row->GetComponent<DMPlayerPanel>();
            ASSERT_NE(panel, nullptr);
            EXPECT_FALSE(panel->playerName->text().empty()) << p->name() << ": every row names its player";
            EXPECT_FALSE(panel->Kill || panel->Death) << p->name() << ": a result row has no kill or death column";
        }
        EXPECT_EQ(m->RestartButton->activeSelf(), p == &host) << p->name();
    }
    // Nobody respawns after the end, and the rounds stop.
    net.StepSeconds(12);
    EXPECT_EQ(Player(host, hostId)->playerStatus.value(), Tessary::PlayerStatus::Death);
    EXPECT_EQ(mode->CurrentRound.value(), finalRound);

    // Each signed-in device has its estimate; the restart closes the board and settles each once.
    ASSERT_TRUE(StepUntil([&] { return mode->matchRewardsPanel->needSettle && clientMode->matchRewardsPanel->needSettle; }));
    now += 600;
    std::vector<std::uint32_t> before;
    // Ids are kept, not pointers, because the objects are expected to be gone after the restart.
    for (Zombie* z : Zombies(host)) before.push_back(In(host, [&] { return z->sceneObject().GetComponent<NetworkIdentity>()->netId(); }));
    // With no zombies left standing, the removal checks below would pass without testing anything.
    ASSERT_FALSE(before.empty());
    In(host, [&] { mode->Restart(); });
    net.Step(3);
    for (Peer* p : {&host, &client}) {
        EXPECT_EQ(ModeOf(*p)->gameState.value(), GameState::DuringMatch) << p->name();
        EXPECT_FALSE(ModeOf(*p)->ResultBoardRoot->activeSelf()) << p->name();
    }
    EXPECT_EQ(mode->CurrentRound.value(), 0);
    EXPECT_EQ(mode->TotalZombieDead.value(), 0);
    EXPECT_EQ(Player(host, hostId)->playerStatus.value(), Tessary::PlayerStatus::Live);
    for (std::uint32_t id : before) {
        EXPECT_FALSE(In(host, [&] { return Netcode::NetworkSystem::Of(host).server().FindSpawned(id); })) << id;
        EXPECT_FALSE(In(client, [&] { return NetworkIdentity::Find(id); })) << id;
    }
    ASSERT_TRUE(StepUntil([&] { return AccountTest::log.Count("MatchReward_ZombieSurvival result: ") == 2; }))
        << AccountTest::log.Dump();
    // StepUntil stopped at the second result. Two more seconds give a duplicate settlement time to
    // appear, and the count must still be 2.
    net.StepSeconds(2);
    EXPECT_EQ(AccountTest::log.Count("MatchReward_ZombieSurvival result: "), 2u);
    EXPECT_EQ(AccountTest::log.Count("isSuccess: false"), 0u) << AccountTest::log.Dump();
}

}  // namespace
}  // namespace Korvane
