// The deathmatch rules on the test map: the clock's text, bots and players placed round the respawn points
// (more of them than points too), deaths, kills and the feed, the respawn through the server teleport, the
// board's rows and the offline reward note.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

#include "engine/ui/Graphic.h"
#include "game/account/MatchRewardsPanel.h"
#include "game/content/DeathMatchMap.h"
#include "game/hud/DMPlayerPanel.h"
#include "game/hud/KillFeedManager.h"
#include "game/modes/BOT.h"
#include "game/player/PlayerPlacement.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkTransform.h"
#include "tests/modes/DeathMatchPeers.h"

namespace Korvane {
namespace {

using Engine::Peer;
using Engine::Vector3;
using Netcode::NetworkIdentity;
using Netcode::Testing::In;
using Tessary::BodyPartType;
using Tessary::DamageType;

// Each match test builds its devices in one process, acts as the server or as a client through In,
// steps the virtual clock and then reads the outcome from the devices' own DeathMatch copies.
// DeathMatchRules holds the helpers: Hit goes straight to the server's hit handler, so no aim or
// shot is involved, and Bodies takes a snapshot of positions for later comparison.
// DeathMatchTwoPeers adds a started match of two devices. State travels in steps, so a net.Step or
// StepSeconds has to stand between an action and a check of its effect on another device.
TEST(DeathMatchClock, MinutesColonPaddedSeconds) {
    // The cases sit on the edges: 59 and 60 for the turn of the minute, 600 for two-digit minutes,
    // 6001 = 100 * 60 + 1 to show that minutes do not roll over into hours, and -3 for a clock
    // that has run below zero and must show as zero.
    const std::pair<int, const char*> cases[] = {{0, "0:00"},  {9, "0:09"},   {59, "0:59"},   {60, "1:00"},
                                                 {125, "2:05"}, {600, "10:00"}, {6001, "100:01"}, {-3, "0:00"}};
    for (auto [seconds, text] : cases) EXPECT_EQ(DeathMatch::FormatClock(seconds), text) << seconds;
}

// GoogleTest builds a new fixture object for each test, so the network, the devices and the
// captured log start afresh every time.
class DeathMatchRules : public testing::Test, public Testing::DeathMatchPeers {
protected:
    // The server's hit handler takes a hit on `victim` from `attacker`.
    void Hit(Peer& host, std::uint32_t victim, std::uint32_t attacker, float damage, DamageType type = DamageType::AKM) {
        // Both ids are looked up in the server's spawned list, so they must belong to bodies the
        // host holds. The body part and direction are fixed; damage and type are what the tests
        // vary. The same id for both makes a self kill.
        In(host, [&] {
            auto& server = Netcode::NetworkSystem::Of(host).server();
            auto* handler = Mode(host)->baseAttackEventHandler.get();
            handler->OnHitCharacter(server.FindSpawned(victim), BodyPartType::MiddleSpine, damage, type, {1, 0, 0},
                                    server.FindSpawned(attacker));
        });
    }
    // The order of RespawnPoints is kept, because the bot test reasons about neighbouring indexes.
    static std::vector<Vector3> Points(Peer& p) {
        std::vector<Vector3> out;
        for (auto* t : Mode(p)->RespawnPoints) out.push_back(t->position());
        return out;
    }
    // Returns the first point within 0.3 units, or -1 when the body stands on none: 0.2 away still
    // counts as on the point, 0.5 does not.
    static int IndexOf(const std::vector<Vector3>& points, Vector3 at) {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (Vector3::Distance(points[i], at) < 0.3f) return static_cast<int>(i);
        return -1;
    }
    // Unlike IndexOf this has no distance limit, so callers check the distance themselves. A tie
    // keeps the lower index, and an empty list gives 0, which must not be used as an index.
    static int Nearest(const std::vector<Vector3>& points, Vector3 at) {
        int best = 0;
        for (std::size_t i = 1; i < points.size(); ++i)
            if (Vector3::Distance(points[i], at) < Vector3::Distance(points[static_cast<std::size_t>(best)], at))
                best = static_cast<int>(i);
        return best;
    }
    // Where the server holds every player body, humans' and bots', by net id.
    static std::map<std::uint32_t, Vector3> Bodies(Peer& host) {
        // Positions are copied, so the map still shows the moment it was taken after the match has
        // moved on. The component test leaves out spawned objects that are not players.
        std::map<std::uint32_t, Vector3> out;
        for (auto& [id, identity] : Netcode::NetworkSystem::Of(host).server().spawned())
            if (identity->sceneObject().GetComponent<Tessary::BaseNetworkPlayer>())
                out[id] = identity->transform().position();
        return out;
    }
    // No two bodies nearer than two bodies put apart stand.
    static void ExpectApart(const std::map<std::uint32_t, Vector3>& bodies, const std::string& when) {
        // Starting b after a compares each pair once, 21 pairs for seven bodies. A map with fewer
        // than two entries passes unchecked, so the body count needs its own assertion.
        for (auto a = bodies.begin(); a != bodies.end(); ++a)
            for (auto b = std::next(a); b != bodies.end(); ++b)
                EXPECT_GE(Vector3::Distance(a->second, b->second), Tessary::PlayerPlacement::Clearance - 0.01f)
                    << when << ": net ids " << a->first << " and " << b->first;
    }
    // Nobody moved from where it was put (nothing threw it about), and no move of anyone was refused.
    static void ExpectStillAndUncorrected(Peer& host, const std::map<std::uint32_t, Vector3>& placed, const std::string& when) {
        const auto now = Bodies(host);
        // Only bodies in `placed` are checked; later arrivals are ignored. The assertion on a
        // missing id leaves this helper before now.at(id) could throw, but does not end the
        // calling test.
        for (auto& [id, at] : placed) {
            ASSERT_TRUE(now.contains(id)) << when;
            EXPECT_LT(Vector3::Distance(now.at(id), at), 0.05f) << when << ": net id " << id;
            auto* identity = Netcode::NetworkSystem::Of(host).server().FindSpawned(id);
            // A body could be pushed off and put back between the two readings and show the same
            // position, so the refused moves are checked as well.
            EXPECT_EQ(identity->sceneObject().GetComponent<Netcode::NetworkTransform>()->refusedMoveCount(), 0u)
                << when << ": net id " << id;
        }
    }
};

TEST_F(DeathMatchRules, MoreBotsThanRespawnPointsWrapRoundTheList) {
    Peer& host = AddDevice("host");
    const auto map = MapData::Load(Content::kTestMapScene);
    ASSERT_TRUE(map);
    const int points = static_cast<int>(map->spawnPoints.size());
    // Set before the mode's scene is loaded. The host's player takes one point, so the first
    // points - 1 bots find a free one and the last four have to share.
    In(host, [&] { DeathMatch::BOTCount() = points + 3; });
    // StartMatch is not used because it runs thirty steps after the scene change, enough for the
    // bots to leave the places measured below.
    In(host, [] { KeshNetworkManager::Singleton()->StartHost(); });
    net.Step(3);
    In(host, [] { KeshNetworkManager::Singleton()->ServerChangeScene(Content::kTestMapScene); });
    net.Step(3);  // spawned, not yet walked far
    DeathMatch* mode = Mode(host);
    ASSERT_EQ(mode->bots().size(), static_cast<std::size_t>(points + 3));
    const auto spots = Points(host);
    // The host's player starts the chain: the first bot is expected at the next index after its
    // point.
    int previous = IndexOf(spots, Player(host, LocalPlayerId(host))->transform().position());
    ASSERT_NE(previous, -1) << "the host's player stands on a respawn point";
    for (std::size_t i = 0; i < mode->bots().size(); ++i) {
        auto& bot = mode->bots()[i];
        const int at = Nearest(spots, bot->transform().position());
        // Every bot takes the index after the one before it, back to 0 after the last. With 5
        // points and the host on index 3, the bots go to 4, 0, 1, 2, then 3 again.
        EXPECT_EQ(at, (previous + 1) % points);
        const float off = Vector3::Distance(spots[static_cast<std::size_t>(at)], bot->transform().position());
        // With 5 points, bots 0 to 3 have a point to themselves and bots 4 to 7 must stand at
        // least a clearance away from the point they share.
        if (static_cast<int>(i) + 1 < points) EXPECT_LT(off, 0.3f) << "bot " << i << " has a point of its own";
        else EXPECT_GE(off, Tessary::PlayerPlacement::Clearance - 0.01f) << "bot " << i << " stands beside a taken point";
        previous = at;
        EXPECT_TRUE(bot->GetComponent<BOT>()->enabled());
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(bot->GetComponent<Tessary::BaseNetworkPlayer>()->PlayerName.value().rfind("(BOT)", 0), 0u);
    }
    // The bots, points + 3 of them, and the host's own player.
    EXPECT_EQ(mode->playerList.size(), static_cast<std::size_t>(points + 4));
    ExpectApart(Bodies(host), "bots wrapped round the points");
}

// Seven players on the arena's three points: five at the start of the match, two more joining at one
// moment. Nobody is put inside anybody, and nobody is thrown about and put back by the server.
TEST_F(DeathMatchRules, MorePlayersThanPointsStartApartAndStayUncorrected) {
    std::vector<Peer*> devices;
    for (const char* name : {"host", "a", "b", "c", "d"}) devices.push_back(&AddDevice(name));
    StartMatch(devices, Testing::kTestArena);
    Peer& host = *devices.front();
    ASSERT_EQ(Mode(host)->RespawnPoints.size(), 3u);
    ASSERT_EQ(Bodies(host).size(), 5u);
    ExpectApart(Bodies(host), "at the start");
    Peer& late = AddDevice("late");
    Peer& later = AddDevice("later");
    // No step runs between the two StartClient calls, so both joins are under way together and the
    // placing of one has to take account of the other.
    for (Peer* p : {&late, &later})
        In(*p, [&] {
            KeshNetworkManager::Singleton()->networkAddress = host.name();
            KeshNetworkManager::Singleton()->StartClient();
        });
    net.Step(40);
    // The reference for the spacing now and for the stillness check three seconds later.
    const auto placed = Bodies(host);
    ASSERT_EQ(placed.size(), 7u);
    ExpectApart(placed, "after two joined together");
    const auto spots = Points(host);
    // The nearest point may not be the one a body was placed for, but it is never farther away
    // than that one, so the upper limit still holds.
    for (auto& [id, at] : placed)
        EXPECT_LE(Vector3::Distance(at, spots[static_cast<std::size_t>(Nearest(spots, at))]),
                  3 * Tessary::PlayerPlacement::Clearance + 0.01f)
            << "net id " << id << " stands at a respawn point or beside one";
    net.StepSeconds(3);
    ExpectStillAndUncorrected(host, placed, "three seconds on");
}

// Five players killed at one moment come back at one moment on three points: apart, and left alone.
TEST_F(DeathMatchRules, MorePlayersThanPointsComeBackApartAndStayUncorrected) {
    std::vector<Peer*> devices;
    for (const char* name : {"host", "a", "b", "c", "d"}) devices.push_back(&AddDevice(name));
    StartMatch(devices, Testing::kTestArena);
    Peer& host = *devices.front();
    const std::uint32_t killer = LocalPlayerId(host);
    // The killer is among the victims, so the host's own death is a self kill. No step runs
    // between the hits, so all the respawn waits start at the same moment.
    for (auto& [id, at] : Bodies(host)) Hit(host, id, killer, 200);
    // The wait is read from the mode, with 0.2 s added for the respawn itself to happen.
    net.StepSeconds(Mode(host)->RespawnTime + 0.2);
    const auto placed = Bodies(host);
    ASSERT_EQ(placed.size(), 5u);
    // Checked before the spacing, since bodies still lying where they died could be apart as well
    // and would pass for respawned ones.
    for (auto& [id, at] : placed)
        ASSERT_EQ(In(host, [&] { return Player(host, id)->playerStatus.value(); }), Tessary::PlayerStatus::Live) << id;
    ExpectApart(placed, "back from the dead");
    net.StepSeconds(3);
    ExpectStillAndUncorrected(host, placed, "three seconds after the respawn");
}

// One net id names the same player on both devices, so the tests look up either body from either
// side.
class DeathMatchTwoPeers : public DeathMatchRules {
protected:
    Peer* host = nullptr;
    Peer* client = nullptr;
    std::uint32_t hostId = 0, clientId = 0;
    void SetUp() override {
        // The first device handed to StartMatch becomes the host, so the order matters.
        host = &AddDevice("host");
        client = &AddDevice("client");
        StartMatch({host, client});
        hostId = LocalPlayerId(*host);
        clientId = LocalPlayerId(*client);
        // LocalPlayerId gives 0 when there is no local player. A fatal failure here keeps the test
        // body from running on a match that never came together.
        ASSERT_TRUE(hostId && clientId);
    }
    // Rows that are hidden do not count, whatever text they still hold, and the text must match
    // exactly. Each showing match adds 1.
    int Feed(Peer& p, const std::string& text) {
        int n = 0;
        for (auto& row : Mode(p)->killFeedManager->KillFeeds)
            n += row->sceneObject().activeSelf() && row->sndText->text() == text;
        return n;
    }
};

TEST_F(DeathMatchTwoPeers, AKillCountsForBothAndAHitOnTheDeadAddsNothing) {
    // Two hits of 60 make 120, which is enough to kill; the third must change no count.
    Hit(*host, clientId, hostId, 60);
    Hit(*host, clientId, hostId, 60);
    Hit(*host, clientId, hostId, 60);  // already dead
    net.Step(3);
    for (Peer* p : {host, client}) {
        DeathMatch* mode = Mode(*p);
        EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerDeath, clientId), 1) << p->name();
        EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerKill, hostId), 1) << p->name();
        EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerScore, hostId), 100) << p->name();
        EXPECT_FALSE(mode->PlayerScore.Contains(clientId)) << p->name() << ": no entry before a first score";
        EXPECT_EQ(Feed(*p, "[AKM]"), 1) << p->name();
    }
    // Only the killer's own device is asked for its score text.
    EXPECT_EQ(Mode(*host)->localScoreUI->text(), "Score: 100");
}

TEST_F(DeathMatchTwoPeers, AKillByOnesOwnGrenadeIsADeathAndAFeedLineWithoutScore) {
    Hit(*host, clientId, clientId, 150, DamageType::HEGrenade);
    net.Step(3);
    for (Peer* p : {host, client}) {
        DeathMatch* mode = Mode(*p);
        EXPECT_EQ(DeathMatch::ValueOr0(mode->PlayerDeath, clientId), 1) << p->name();
        // Both maps must have no entries at all. A check through ValueOr0 would also accept a
        // stored zero.
        EXPECT_EQ(mode->PlayerKill.size() + mode->PlayerScore.size(), 0u) << p->name();
        EXPECT_EQ(Feed(*p, "[HEGrenade]"), 1) << p->name();
    }
}

TEST_F(DeathMatchTwoPeers, TheDeadComeBackAfterTenSecondsAtARespawnPointTheMovementCheckKeeps) {
    Hit(*host, clientId, hostId, 200);
    // 9.5 s falls just short of the ten and the next second ends at 10.5, so the respawn is pinned
    // between the two checks.
    net.StepSeconds(9.5);
    EXPECT_EQ(In(*client, [&] { return Player(*client, clientId)->playerStatus.value(); }), Tessary::PlayerStatus::Death);
    net.StepSeconds(1);
    const auto spots = Points(*host);
    // Read on the owner's device, which moves this body; the server's view of it is compared
    // further down.
    const Vector3 at = In(*client, [&] { return Player(*client, clientId)->transform().position(); });
    EXPECT_EQ(In(*client, [&] { return Player(*client, clientId)->playerStatus.value(); }), Tessary::PlayerStatus::Live);
    EXPECT_FLOAT_EQ(In(*host, [&] { return Player(*host, clientId)->HP.value(); }), Tessary::BaseNetworkPlayer::FullHP);
    EXPECT_NE(IndexOf(spots, at), -1) << "the owner stands still on a respawn point, not at " << at.x << "," << at.y << ","
                                      << at.z;
    // Time for the owner's moves from the new place to reach the server. Had the server refused
    // the jump, the two positions would now lie far apart.
    net.StepSeconds(1.5);
    const Vector3 seen = In(*host, [&] { return Player(*host, clientId)->transform().position(); });
    EXPECT_LT(Vector3::Distance(seen, at), 0.5f) << "the server kept the teleported position";
}

TEST_F(DeathMatchTwoPeers, TheBoardDropsALeaverAndAppendsAJoiner) {
    // Opened once before anyone leaves or joins, so that the second call has to change existing
    // rows instead of building a new board.
    In(*host, [&] { Mode(*host)->OpenAndUpdateScoreBoard(); });
    EXPECT_EQ(Mode(*host)->scoreBoardPlayerInstances.size(), 2u);
    Peer& late = AddDevice("late");
    In(late, [&] {
        KeshNetworkManager::Singleton()->networkAddress = "host";
        KeshNetworkManager::Singleton()->StartClient();
    });
    net.Step(40);
    const std::uint32_t lateId = LocalPlayerId(late);
    ASSERT_NE(lateId, 0u);
    // The newcomer is already in when the client leaves, and the board is not updated in between,
    // so one update has to do both the removal and the addition.
    In(*client, [] { KeshNetworkManager::Singleton()->StopClient(); });
    net.Step(10);
    In(*host, [&] {
        DeathMatch* mode = Mode(*host);
        mode->OpenAndUpdateScoreBoard();
        ASSERT_EQ(mode->scoreBoardPlayerInstances.size(), 2u);
        EXPECT_FALSE(mode->scoreBoardPlayerInstances.contains(clientId));
        ASSERT_TRUE(mode->scoreBoardPlayerInstances.contains(lateId));
        net.Step();  // the leaver's row is gone at the end of the frame
        const auto& rows = mode->scoreBoardPlayersRoot->transform().children();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows.back(), &mode->scoreBoardPlayerInstances[lateId]->transform()) << "the joiner's row comes last";
    });
    EXPECT_EQ(log.Count("DeathMatch -> player"), 0u);
}

TEST_F(DeathMatchTwoPeers, AtTheEndASignedOutPlayerSeesTheOfflineNoteAndTheHostItsControls) {
    // Cuts the match short. The 2.2 s leave room for the last second to run out and the end state
    // to reach the client.
    In(*host, [&] { Mode(*host)->TimeLeft = 1; });
    net.StepSeconds(2.2);
    for (Peer* p : {host, client}) {
        DeathMatch* mode = Mode(*p);
        EXPECT_EQ(mode->gameState.value(), GameState::End) << p->name();
        EXPECT_TRUE(mode->matchRewardsPanel->OfflinePromp->activeSelf()) << p->name();
        EXPECT_FALSE(mode->matchRewardsPanel->Rewards->activeSelf()) << p->name();
        EXPECT_FALSE(mode->matchRewardsPanel->needSettle) << p->name();
    }
    EXPECT_TRUE(Mode(*host)->ServerMatchEndUI->activeSelf());
    EXPECT_TRUE(In(*host, [&] { return Player(*host, hostId)->IsControlLockedByServer.value(); }));
    // Hits after the end are ignored.
    Hit(*host, clientId, hostId, 200);
    // The handler is called directly on the host, so its effect would show here without a step.
    EXPECT_EQ(In(*host, [&] { return Player(*host, clientId)->HP.value(); }), Tessary::BaseNetworkPlayer::FullHP);
    EXPECT_EQ(log.Count("MatchRewardEstimation_DeathMatch"), 0u);
}

}  // namespace
}  // namespace Korvane
