/*
 * Runs a round-based zombie game: the server spawns zombies, scores kills and revives players, and
 * clients show the rounds, scores and final result. InitialGame chooses the difficulty table and
 * starts the RoundCounting routine, which copies one table row per round into the fields that
 * Update reads when spawning and OnHitCharacter reads when scoring. The game ends in
 * ServerOnPlayerKilled when no listed player is left alive, and Restart leads from that end state
 * back through InitialGame. The change of gameState drives the client side: OnGameStateUpdate
 * opens the result board and its reward panel at the end, and closes them for the next game.
 */
#include "game/modes/ZombieSurvival.h"

#include <cmath>
#include <exception>

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/account/AccountManager.h"
#include "game/account/MatchRewards.h"
#include "game/account/MatchRewardsPanel.h"
#include "game/hud/AddScoreEffect.h"
#include "game/hud/DMPlayerPanel.h"
#include "game/modes/RegionalZombieSpawner.h"
#include "game/modes/Zombie.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/PlayerPlacement.h"
#include "game/player/TagsConstants.h"
#include "game/util/PlayerNameRule.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkSystem.h"

namespace Korvane {

using namespace Engine;
using Netcode::Channel;
using Netcode::NetworkIdentity;
using Netcode::NetworkSystem;
using Netcode::Remote;
using Netcode::RemoteCallKind;
using Tessary::BaseNetworkPlayer;
using Tessary::PlayerStatus;

namespace {
// These pair a handler that runs at the receiver with a name, a call kind and a channel. The
// methods without the UserCode_ prefix just send through them, so the argument list of a sender
// and its handler must change together.
const Remote<&ZombieSurvival::UserCode_RpcShowMiddleText> RpcShowMiddleTextCall{
    "ZombieSurvival.RpcShowMiddleText", RemoteCallKind::ClientRpc, Channel::Reliable};
const Remote<&ZombieSurvival::UserCode_TargetSetPosition> TargetSetPositionCall{
    "ZombieSurvival.TargetSetPosition", RemoteCallKind::TargetRpc, Channel::Reliable};
const Remote<&ZombieSurvival::UserCode_TargetShowKillAddScore> TargetShowKillAddScoreCall{
    "ZombieSurvival.TargetShowKillAddScore", RemoteCallKind::TargetRpc, Channel::Reliable};

// Held through the peer's statics rather than as a plain global, so peers in one process keep
// separate choices.
struct ZombieSurvivalStatics {
    Difficulty difficulty = Difficulty::Normal;
};

void SetActive(SceneObject* o, bool active) {
    if (o) o->SetActive(active);
}

// Null when this peer knows no object with the id or the object is not a player, so callers must
// test the result.
BaseNetworkPlayer* PlayerOf(std::uint32_t netId) {
    NetworkIdentity* identity = NetworkIdentity::Find(netId);
    return identity ? identity->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
}
}  // namespace

Difficulty& ZombieSurvival::difficulty() { return Peer::Current().Statics<ZombieSurvivalStatics>().difficulty; }

// A player without an entry counts as 0, which lets the first kill be added like any later one.
std::int32_t ZombieSurvival::ScoreOf(std::uint32_t netId) const {
    const std::int32_t* v = PlayerScore.Find(netId);
    return v ? *v : 0;
}

// ---- Server side ----

void ZombieSurvival::AddPlayer(NetworkIdentity* newPlayer) {
    if (!Netcode::ServerActiveOrWarn("ZombieSurvival.AddPlayer") || !newPlayer) return;
    // The list is a set of net ids, so a second add changes nothing and is just logged.
    if (!playerList.Add(newPlayer->netId()))
        Log::Error("ZombieSurvival -> player already in list: " + newPlayer->sceneObject().name(), this);
}

void ZombieSurvival::RemovePlayer(NetworkIdentity* removingPlayer) {
    if (!Netcode::ServerActiveOrWarn("ZombieSurvival.RemovePlayer") || !removingPlayer) return;
    if (!playerList.Remove(removingPlayer->netId()))
        Log::Error("ZombieSurvival -> player not in list: " + removingPlayer->sceneObject().name(), this);
}

// The player template and respawn points are registered before the game begins. A map without
// respawn points is logged but still starts; RespawnPlayer then revives players where they are.
void ZombieSurvival::Start() {
    if (!isServer()) return;
    if (!zombieSpawner) zombieSpawner = sceneObject().GetComponent<RegionalZombieSpawner>();
    if (!RespawnPoints.empty()) GameScenePlayerSpawner::SetSpawnPlayerForThisScene(playerTemplate, RespawnPoints);
    else Log::Error("ZombieSurvival.Start(): the map has no respawn points", this);
    InitialGame();
}

void ZombieSurvival::InitialGame() {
    if (!Netcode::ServerActiveOrWarn("ZombieSurvival.InitialGame")) return;
    auto* settings = sceneObject().GetComponent<ZombieDifficultySettings>();
    if (!settings || settings->DifficultySettings.empty()) {
        Log::Error("ZombieSurvival.InitialGame(): no difficulty tables", this);
        return;
    }
    gameState = GameState::DuringMatch;
    _difficulty = difficulty();
    // This points into the settings component's own vector, so the tables must not be reloaded or
    // resized while a game uses them.
    difficultySetting = &settings->GetEachRoundsDifficulttySetting(_difficulty);
    Log::Info(std::string("Current Difficulty = ") + ToString(_difficulty), this);
    // Revives those still dead from the last game, whose delayed respawns were cancelled when it
    // ended. The ids are copied first so that the loop does not depend on the set staying
    // unchanged during the respawns.
    for (std::uint32_t id : std::vector<std::uint32_t>(playerList.begin(), playerList.end()))
        if (BaseNetworkPlayer* player = PlayerOf(id); player && player->playerStatus.value() == PlayerStatus::Death)
            RespawnPlayer(*player);
    ServerRoundCountingCor = StartRoutine(RoundCounting());
}

// False until this object has a net id and while a connection is still not ready. With no
// connections at all it is true once the object is spawned.
bool ZombieSurvival::EveryoneIsListening() const {
    NetworkIdentity* identity = netIdentity();
    if (!identity || identity->netId() == 0) return false;
    for (const auto& [id, conn] : NetworkSystem::Of(sceneObject().peer()).server().connections())
        if (!conn->isReady) return false;
    return true;
}

Routine ZombieSurvival::RoundCounting() {
    // The round's text goes to every client: wait (a few seconds at most) until the map is spawned and the
    // connections that are loading it are ready, so that the first round's text is not lost.
    const float readyBy = Time::time() + 5;
    while (!EveryoneIsListening() && Time::time() < readyBy) co_await Wait::Frames(1);
    while (gameState.value() == GameState::DuringMatch) {
        // CurrentRound is zero-based, so the first round reads row 0, and past the end the last
        // row repeats.
        const DifficulttySetting& setting = difficultySetting->GetDifficulttySetting(CurrentRound.value());
        // A boss round announces the boss instead of the round number. If the spawner returns
        // null, the round goes on without a boss and the earlier boss values stay.
        if (setting.HaveBoss && !bossTemplate.empty()) {
            RpcShowMiddleText("Something is coming... ");
            if (SceneObject* boss = zombieSpawner ? zombieSpawner->SpawnZombie(bossTemplate) : nullptr) {
                BossHealth = setting.BossHealth;
                BossDamage = setting.BossDamage;
                BossScore = setting.BossScore;
                Log::Info("ZombieSurvival: boss spawned " + boss->name(), this);
                if (auto* zombie = boss->GetComponent<Zombie>()) {
                    zombie->HP = BossHealth;
                    zombie->Damage = BossDamage;
                }
            }
        } else {
            RpcShowMiddleText("Round " + std::to_string(CurrentRound.value() + 1));
        }
        // These apply from now on to new spawns and to kill scores. Zombies already walking keep
        // the health and damage they were given when spawned.
        ZombieHealth = setting.ZombieHealth;
        ZombieDamage = setting.ZombieDamage;
        ZombieScore = setting.ZombieScore;
        ZombieSpawnInterval = setting.ZombieSpawnInterval;
        MaxZombies = setting.MaxZombies;
        CurrentRoundCountDown = TimeEachRound;
        // With TimeEachRound at 3 the countdown shows 3, 2, 1, 0, one second apart, and then the
        // round number rises. Rounds end by time alone, whatever zombies are left.
        while (CurrentRoundCountDown.value() > 0) {
            co_await Wait::Seconds(1);
            CurrentRoundCountDown = CurrentRoundCountDown.value() - 1;
        }
        CurrentRound = CurrentRound.value() + 1;
    }
}

void ZombieSurvival::Update() {
    if (!isServer() || gameState.value() != GameState::DuringMatch || !difficultySetting) return;
    const float now = Time::time();
    // The count includes bosses and dead zombies not yet destroyed: with MaxZombies at 10, three
    // bodies on the ground leave room for seven others.
    if (now > lastZombieSpawnTime + ZombieSpawnInterval && Zombie::Count() < MaxZombies) {
        // Set before the attempt, so a spawn that fails, for example because no player is in
        // range, also waits a full interval before the next try.
        lastZombieSpawnTime = now;
        if (SceneObject* spawned = zombieSpawner ? zombieSpawner->SpawnZombie() : nullptr)
            if (auto* zombie = spawned->GetComponent<Zombie>()) {
                zombie->HP = ZombieHealth;
                zombie->Damage = ZombieDamage;
            }
    }
}

void ZombieSurvival::OnHitCharacter(NetworkIdentity* hittedIdentity, Tessary::BodyPartType bodyPart, float damage,
                                    Tessary::DamageType, Vector3, NetworkIdentity* attackerIdentity) {
    if (!Netcode::ServerActiveOrWarn("ZombieSurvival.OnHitCharacter") || !hittedIdentity) return;
    try {
        if (!hittedIdentity->sceneObject().CompareTag(Tessary::TagsConstants::Zombie)) return;
        auto* zombie = hittedIdentity->sceneObject().GetComponent<Zombie>();
        // A dead zombie stays in the scene for a while; without this test, further hits on it
        // would count and pay for the same kill again.
        if (!zombie || zombie->state.value() == Zombie::State::Death) return;
        // Head hits count double: 30 damage takes 60 HP. Reaching exactly 0 kills.
        zombie->HP -= bodyPart == Tessary::BodyPartType::Head ? damage * 2 : damage;
        if (zombie->HP > 0) return;
        TotalZombieDead = TotalZombieDead.value() + 1;
        zombie->ServerKill();
        const auto* tag = hittedIdentity->sceneObject().GetComponent<ZombieTypeTag>();
        // The score is the one in force at the moment of death, so a normal zombie left over from
        // an earlier round pays the current round's ZombieScore. BossScore changes only when a
        // boss spawns, so a boss that outlives its round keeps its value. A zombie without a tag
        // component counts as normal.
        const int score = tag && tag->zombieType == ZombieType::Boss ? BossScore : ZombieScore;
        // A kill without an attacker still counts in TotalZombieDead but earns nobody a score.
        if (!attackerIdentity) return;
        if (auto* conn = attackerIdentity->connectionToClient())
            TargetShowKillAddScore(conn, Ref<NetworkIdentity>(attackerIdentity), score);
        // Recorded even when the attacker has no client connection; such an attacker just misses
        // the score popup.
        PlayerScore.Set(attackerIdentity->netId(), ScoreOf(attackerIdentity->netId()) + score);
    } catch (const std::exception& e) {
        Log::Warning(std::string("ZombieSurvival.OnHitCharacter() exception: ") + e.what(), this);
    }
}

void ZombieSurvival::ServerOnPlayerKilled(BaseNetworkPlayer* player) {
    if (!Netcode::ServerActiveOrWarn("ZombieSurvival.ServerOnPlayerKilled") || !player) return;
    // Must come before the search below, or the victim would still count as alive and the last
    // death would not end the game.
    player->ServerSetStatus(PlayerStatus::Death);
    bool anyoneAlive = false;
    for (std::uint32_t id : playerList)
        if (BaseNetworkPlayer* p = PlayerOf(id); p && p->playerStatus.value() == PlayerStatus::Live) anyoneAlive = true;
    // Started even when this death ends the game; StopAllRoutines below then cancels it. If two
    // players die within RespawnTime of each other and nobody else is alive, both pending respawns
    // are dropped and InitialGame revives the two on restart.
    StartRoutine(RespawnPlayer(Ref<BaseNetworkPlayer>(player), RespawnTime));
    if (anyoneAlive) return;
    gameState = GameState::End;
    StopAllRoutines();
    // Clears the handle of the routine just stopped, so that Restart does not try to stop it
    // again.
    ServerRoundCountingCor = {};
}

Routine ZombieSurvival::RespawnPlayer(Ref<BaseNetworkPlayer> player, float delay) {
    co_await Wait::Seconds(delay);
    // The player may have left during the delay, so the reference is tested after the wait.
    if (player) RespawnPlayer(*player);
}

void ZombieSurvival::RespawnPlayer(BaseNetworkPlayer& player) {
    if (!Netcode::ServerActiveOrWarn("ZombieSurvival.RespawnPlayer")) return;
    player.ServerSetStatus(PlayerStatus::Live);
    player.HP = BaseNetworkPlayer::FullHP;
    if (RespawnPoints.empty()) return;
    const Vector3 position = Tessary::PlayerPlacement::Pick(RespawnPoints, random_, &player.sceneObject());
    // The server moves the body through its teleport, which the owner follows and the move check accepts;
    // the target call tells the owner where it now stands.
    player.ServerTeleport(position, player.transform().rotation());
    auto* identity = player.sceneObject().GetComponent<NetworkIdentity>();
    if (auto* conn = identity ? identity->connectionToClient() : nullptr)
        TargetSetPosition(conn, Ref<NetworkIdentity>(identity), position);
}

void ZombieSurvival::Restart() {
    if (!Netcode::ServerActiveOrWarn("ZombieSurvival.Restart")) return;
    // InitialGame sets the state back to DuringMatch, so a repeated call does not wipe the game
    // that has just started.
    if (gameState.value() != GameState::End) return;
    PlayerScore.Clear();
    TotalZombieDead = 0;
    CurrentRound = 0;
    if (ServerRoundCountingCor.valid()) StopRoutine(ServerRoundCountingCor);
    auto& server = NetworkSystem::Of(sceneObject().peer()).server();
    // Leftover zombies, bodies included, would otherwise take up places under MaxZombies in the
    // new game.
    for (Zombie* zombie : sceneObject().peer().scene().FindObjectsOfType<Zombie>())
        if (zombie->sceneObject().CompareTag(Tessary::TagsConstants::Zombie)) server.Destroy(&zombie->sceneObject());
    // Lets the first zombie come without waiting out an interval counted from the last game.
    lastZombieSpawnTime = Mathf::MostNegative;
    InitialGame();
}

// ---- Calls ----

void ZombieSurvival::RpcShowMiddleText(const std::string& middleText) { RpcShowMiddleTextCall.Send(this, middleText); }

void ZombieSurvival::UserCode_RpcShowMiddleText(std::string middleText) {
    if (MiddleText) MiddleText->SetText(std::move(middleText));
    if (MiddleTextAnim) MiddleTextAnim->Play("MiddleTextPopup");
}

void ZombieSurvival::TargetSetPosition(Netcode::NetworkConnection* target, Ref<NetworkIdentity> player, Vector3 position) {
    TargetSetPositionCall.SendTo(this, target, player, position);
}

// On a host the server's teleport in RespawnPlayer has already moved this same body, hence the
// isServer test.
void ZombieSurvival::UserCode_TargetSetPosition(Ref<NetworkIdentity> player, Vector3 position) {
    // Only the receiver's own player: the call names it, but the receiver moves nothing else.
    if (player && player.get() == NetworkSystem::Current().client().localPlayer() && !isServer())
        player->transform().SetPosition(position);
}

void ZombieSurvival::TargetShowKillAddScore(Netcode::NetworkConnection* target, Ref<NetworkIdentity> player,
                                            std::int32_t score) {
    TargetShowKillAddScoreCall.SendTo(this, target, player, score);
}

void ZombieSurvival::UserCode_TargetShowKillAddScore(Ref<NetworkIdentity> player, std::int32_t score) {
    if (player && player.get() == NetworkSystem::Current().client().localPlayer()) AddScoreEffect::ShowAddScoreEffect(score);
}

// ---- Client side ----

void ZombieSurvival::OnStartClient() {
    PlayerScore.OnChange = [this](Netcode::SyncOperation op, const std::uint32_t& id, const std::int32_t& v) {
        OnPlayerScoreUpdated(op, id, v);
    };
    // The reward's match time runs from here, so a client that joins late is measured from its own
    // arrival. Later games reset it in OnGameStateUpdate.
    LocalCurrentMatchStartTime = Time::time();
    if (matchRewardsPanel) matchRewardsPanel->Hide();
    OpenRewardTicket();
}

// The service grants a settlement only against a match it was told of when the match began.
void ZombieSurvival::OpenRewardTicket() {
    if (Account::AccountManager::IsLogin())
        Account::MatchRewards::OpenMatch([] { Log::Info("ZombieSurvival: the game's reward ticket is open"); });
}

void ZombieSurvival::OnCurrentRoundUpdated(const std::int32_t&, const std::int32_t& newRound) {
    // The value is zero-based: 0 shows as "Round 1".
    if (Round) Round->SetText("Round " + std::to_string(newRound + 1));
}

void ZombieSurvival::OnCurrentRoundCountDown(const std::int32_t&, const std::int32_t& newValue) {
    if (CountDown) CountDown->SetText(std::to_string(newValue));
}

void ZombieSurvival::OnPlayerScoreUpdated(Netcode::SyncOperation, std::uint32_t netId, std::int32_t value) {
    NetworkIdentity* local = NetworkSystem::Current().client().localPlayer();
    if (localScoreUI && local && local->netId() == netId) localScoreUI->SetText("Score: " + std::to_string(value));
}

void ZombieSurvival::OnGameStateUpdate(const GameState&, const GameState& newState) {
    try {
        if (newState == GameState::End) {
            ShowResult();
            return;
        }
        LocalCurrentMatchStartTime = Time::time();
        // Closing the board settles the last game; its settlement opens the new game's ticket when answered.
        const bool settling = matchRewardsPanel && matchRewardsPanel->needSettle;
        SetActive(ResultBoardRoot.get(), false);
        if (matchRewardsPanel) matchRewardsPanel->Hide();
        // While a settlement is pending, its answer opens the ticket in StartRewardRoad's
        // callback; opening one here as well would get ahead of the old game's settlement.
        if (!settling) OpenRewardTicket();
        if (SetUIHideStatus) SetUIHideStatus(false);
    } catch (const std::exception& e) {
        Log::Error(std::string("ZombieSurvival.OnGameStateUpdate() exception: ") + e.what(), this);
    }
}

void ZombieSurvival::ShowResult() {
    SetActive(ResultBoardRoot.get(), true);
    if (SetUIHideStatus) SetUIHideStatus(true);
    // Rows of the previous result go first, or a second game would list its players below the old
    // ones.
    for (auto it = ScoreBoardPlayerInstances.rbegin(); it != ScoreBoardPlayerInstances.rend(); ++it)
        if (*it) Object::Destroy(it->get());
    ScoreBoardPlayerInstances.clear();
    // No 1 is added here, because the value equals the number of completed rounds: a game lost
    // during "Round 3" has CurrentRound 2 and reports 2.
    if (RoundResult) RoundResult->SetText("You Have Made " + std::to_string(CurrentRound.value()) + " Rounds");
    if (ZombiesDeadResult) ZombiesDeadResult->SetText(std::to_string(TotalZombieDead.value()) + " Zombies Was Sacrifice ...");
    // Wider than a single score: two scores of 2,000,000,000 add up to more than an int32 holds.
    std::int64_t total = 0;
    for (std::uint32_t id : playerList) {
        BaseNetworkPlayer* player = PlayerOf(id);
        // A listed player whose object this client cannot find gets no row, and its score is left
        // out of the total too.
        if (!player || rowTemplate.empty()) continue;
        SceneObject* row = Templates::Instantiate(rowTemplate);
        if (!row) continue;
        const std::int32_t score = ScoreOf(id);
        if (auto* panel = row->GetComponent<DMPlayerPanel>()) {
            if (panel->playerName) panel->playerName->SetText(BoundedPlayerName(player->PlayerName.value()));
            if (panel->Score) panel->Score->SetText(std::to_string(score));
        }
        if (ScoreBoardPlayerBarRoot) row->transform().SetParent(&ScoreBoardPlayerBarRoot->transform(), false);
        row->transform().SetLocalPosition(Vector3::zero());
        row->transform().SetLocalRotation(Quaternion::identity());
        row->transform().SetLocalScale(Vector3::one());
        ScoreBoardPlayerInstances.push_back(row);
        total += score;
    }
    if (TotalScoreResult) TotalScoreResult->SetText("Total Score: " + std::to_string(total));
    // Restart works on the server alone, so the button appears just for the host.
    SetActive(RestartButton.get(), NetworkSystem::Current().mode() == Netcode::NetworkMode::Host);
    StartRewardRoad();
}

void ZombieSurvival::StartRewardRoad() {
    if (!matchRewardsPanel) return;
    matchRewardsPanel->Hide();
    if (!Account::AccountManager::IsLogin()) {
        matchRewardsPanel->ShowOfflinePromp();
        return;
    }
    NetworkIdentity* local = NetworkSystem::Current().client().localPlayer();
    // Time and score are taken once and captured by value. The estimate and the later settlement
    // therefore use the same figures, even if a restart clears PlayerScore in between.
    const int scores = local ? ScoreOf(local->netId()) : 0;
    const int matchTime = static_cast<int>(std::nearbyint(Time::time() - LocalCurrentMatchStartTime));
    // Both callbacks can run after the scene has gone, so they hold references that are tested
    // before use instead of a bare this.
    Ref<Account::MatchRewardsPanel> panel = matchRewardsPanel;
    Ref<ZombieSurvival> mode = this;
    Account::MatchRewards::MatchRewardEstimation_ZombieSurvival(matchTime, scores, [panel, mode, matchTime, scores](double exp, double credits) {
        if (!panel) return;
        panel->Initialize(exp, credits);
        panel->Settle = [mode, matchTime, scores](bool watched, const std::string& token, Account::MatchRewards::AdsProvider provider) {
            Account::MatchRewards::MatchReward_ZombieSurvival(matchTime, scores, watched, token, provider, [mode] {
                // If the answer arrives after the next game has begun, that game's ticket is
                // opened now. If the result is still showing, this is left to OnGameStateUpdate.
                if (mode && mode->gameState.value() == GameState::DuringMatch) mode->OpenRewardTicket();
            });
        };
    });
}

}  // namespace Korvane
