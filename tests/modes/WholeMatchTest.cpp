// A whole deathmatch on the virtual clock: a host, one human client and seven bots on the test map for
// five minutes, against a real back-end on a temporary SQLite file. Both devices are signed in, so each
// settles its reward once; the host then restarts the match.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/ui/Graphic.h"
#include "game/account/AccountManager.h"
#include "game/account/PlayerAccount.h"
#include "game/account/MatchRewardsPanel.h"
#include "game/hud/DMPlayerPanel.h"
#include "tests/account/AccountFixture.h"
#include "tests/modes/SignedInMatchPeers.h"

namespace Korvane {
namespace {

using Account::AccountManager;
using Engine::Peer;
using Netcode::Testing::In;

class WholeMatch : public Testing::SignedInMatchPeers {
protected:
    static constexpr int Bots = 7;
    static constexpr int MatchSeconds = 300;

    Engine::LogCapture& serviceLog() { return AccountTest::log; }

    std::optional<Backend::AccountRecord> AccountOf(Peer& device) {
        const std::string id = In(device, [] {
            const auto& info = AccountManager::UserCombinedInfo();
            return info && info->AccountInfo ? info->AccountInfo->PlayerId : std::string();
        });
        return id.empty() ? std::nullopt : storage->GetAccount(id);
    }
};

TEST_F(WholeMatch, FiveMinutesWithSevenBotsEndRewardAndRestart) {
    Peer& host = AddSignedInDevice("host");
    Peer& human = AddSignedInDevice("human");
    for (Peer* p : {&host, &human}) In(*p, [] { AccountManager::singleton()->AutoLogin(); });
    ASSERT_TRUE(StepUntil([&] {
        return In(host, [] { return AccountManager::IsLogin(); }) && In(human, [] { return AccountManager::IsLogin(); });
    }));
    In(host, [] {
        DeathMatch::BOTCount() = Bots;
        DeathMatch::ServerTotalMatchTime() = MatchSeconds;
    });
    StartMatch({&host, &human});
    DeathMatch* hostMode = Mode(host);
    DeathMatch* humanMode = Mode(human);
    ASSERT_TRUE(hostMode && humanMode);
    ASSERT_EQ(hostMode->bots().size(), static_cast<std::size_t>(Bots));
    EXPECT_EQ(hostMode->playerList.size(), Bots + 2u);
    std::vector<std::uint32_t> bots;
    for (auto& bot : hostMode->bots()) bots.push_back(bot->GetComponent<Netcode::NetworkIdentity>()->netId());

    // Each device told the service that its match began; then the service's clock moves with the match.
    ASSERT_TRUE(StepUntil([&] { return serviceLog().Count("the match's reward ticket is open") == 2; }));
    now += MatchSeconds + 60;
    net.StepSeconds(MatchSeconds + 1);
    for (Peer* p : {&host, &human}) {
        DeathMatch* mode = Mode(*p);
        EXPECT_EQ(mode->gameState.value(), GameState::End) << p->name();
        EXPECT_EQ(mode->TimeLeft.value(), 0) << p->name();
        EXPECT_EQ(mode->TimeUI->text(), "0:00") << p->name();
        EXPECT_TRUE(mode->ScoreBoard->activeSelf()) << p->name();
        EXPECT_FALSE(mode->ScoreBoardCloseButton->activeSelf()) << p->name();
    }
    EXPECT_TRUE(hostMode->ServerMatchEndUI->activeSelf());
    EXPECT_FALSE(humanMode->ServerMatchEndUI->activeSelf());

    int killsTotal = 0, deathsTotal = 0, botsWithKills = 0;
    for (std::uint32_t id : hostMode->playerList) {
        const int kills = DeathMatch::ValueOr0(hostMode->PlayerKill, id);
        killsTotal += kills;
        deathsTotal += DeathMatch::ValueOr0(hostMode->PlayerDeath, id);
        EXPECT_EQ(DeathMatch::ValueOr0(hostMode->PlayerScore, id), kills * hostMode->ScoreEachKill);
    }
    for (std::uint32_t id : bots) {
        EXPECT_GE(DeathMatch::ValueOr0(hostMode->PlayerDeath, id), 1) << "bot " << id << " never died";
        botsWithKills += DeathMatch::ValueOr0(hostMode->PlayerKill, id) > 0;
    }
    // Guns only: every death has a killer.
    EXPECT_EQ(killsTotal, deathsTotal);
    EXPECT_GT(botsWithKills, Bots / 2);

    // The human's board shows the host's tallies, a row a player.
    In(human, [&] {
        ASSERT_EQ(humanMode->scoreBoardPlayerInstances.size(), hostMode->playerList.size());
        for (auto& [id, row] : humanMode->scoreBoardPlayerInstances) {
            auto* panel = row->GetComponent<DMPlayerPanel>();
            EXPECT_EQ(panel->Kill->text(), std::to_string(DeathMatch::ValueOr0(hostMode->PlayerKill, id)));
            EXPECT_EQ(panel->Death->text(), std::to_string(DeathMatch::ValueOr0(hostMode->PlayerDeath, id)));
            EXPECT_EQ(panel->Score->text(), std::to_string(DeathMatch::ValueOr0(hostMode->PlayerScore, id)));
            EXPECT_EQ(panel->playerName->text(), Player(human, id)->PlayerName.value());
        }
    });

    // Each signed-in device shows its estimate; nothing is settled before the panel goes away.
    ASSERT_TRUE(StepUntil([&] { return hostMode->matchRewardsPanel->needSettle && humanMode->matchRewardsPanel->needSettle; }));
    EXPECT_FALSE(AccountOf(host)->LastSettledAt);
    EXPECT_FALSE(AccountOf(human)->LastSettledAt);

    // The host restarts: the board (and the panel in it) closes and each device settles once.
    In(host, [&] { hostMode->ServerRestartMatch(); });
    net.Step(3);
    for (Peer* p : {&host, &human}) {
        EXPECT_EQ(Mode(*p)->gameState.value(), GameState::DuringMatch) << p->name();
        EXPECT_FALSE(Mode(*p)->ScoreBoard->activeSelf()) << p->name();
    }
    EXPECT_EQ(hostMode->TimeLeft.value(), MatchSeconds);
    EXPECT_EQ(hostMode->PlayerKill.size() + hostMode->PlayerDeath.size() + hostMode->PlayerScore.size(), 0u);
    EXPECT_FALSE(In(host, [&] { return Player(host, LocalPlayerId(host))->IsControlLockedByServer.value(); }));
    ASSERT_TRUE(StepUntil([&] { return serviceLog().Count("MatchReward_DeathMatch result: ") == 2; })) << serviceLog().Dump();
    ASSERT_TRUE(StepUntil([&] { return AccountOf(host)->LastSettledAt && AccountOf(human)->LastSettledAt; }))
        << serviceLog().Dump();
    EXPECT_GT(AccountOf(host)->TotalExp, 0);
    EXPECT_GT(AccountOf(human)->TotalExp, 0);
    // Only once answered does each device open the new match's ticket, which would replace the old one.
    EXPECT_TRUE(StepUntil([&] { return serviceLog().Count("the match's reward ticket is open") == 4; }));

    // Closing the board again sends nothing more; the new match runs its clock.
    In(human, [&] {
        humanMode->OpenAndUpdateScoreBoard();
        humanMode->CloseScoreBoard();
    });
    net.StepSeconds(2);
    EXPECT_EQ(serviceLog().Count("MatchReward_DeathMatch result: "), 2u);
    EXPECT_EQ(humanMode->TimeLeft.value(), MatchSeconds - 2);
    EXPECT_EQ(serviceLog().Count("DeathMatch -> player"), 0u);
}

}  // namespace
}  // namespace Korvane
