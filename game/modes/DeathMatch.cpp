/*
 * Runs a death match from the server's count of kills and time to the clients' score board and
 * rewards. The server writes the player list, the score tables, TimeLeft and gameState; the
 * countdown sets End, and ServerRestartMatch sets DuringMatch. OnGameStateUpdate does the real
 * work of both changes: interface and rewards on every peer it runs on, then the reset or freeze
 * of play on the host. A death enters through BaseAttackEventHandler, is scored, schedules a
 * respawn and is announced to the clients. Rewards are tied to a ticket opened at the start of a
 * match and settled after its end.
 */
#include "game/modes/DeathMatch.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/RandomSeed.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/account/AccountManager.h"
#include "game/account/MatchRewards.h"
#include "game/account/MatchRewardsPanel.h"
#include "game/control/TouchScreenHud.h"
#include "game/hud/AddScoreEffect.h"
#include "game/hud/DMPlayerPanel.h"
#include "game/hud/KillFeedManager.h"
#include "game/modes/BOT.h"
#include "game/net/GameScenePlayerSpawner.h"
#include "game/net/KeshNetworkManager.h"
#include "game/player/BaseNetworkPlayer.h"
#include "game/player/PlayerPlacement.h"
#include "game/player/damage/BaseAttackEventHandler.h"
#include "game/util/PlayerNameRule.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkServer.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

namespace Korvane {

using namespace Engine;
using Netcode::Channel;
using Netcode::NetworkIdentity;
using Netcode::NetworkSystem;
using Netcode::Remote;
using Netcode::RemoteCallKind;
using Tessary::BaseNetworkPlayer;

namespace {
// Both calls are reliable because each is sent once: no later message would make up for a lost
// kill line or score effect.
const Remote<&DeathMatch::UserCode_RpcShowKillFeed> RpcShowKillFeedCall{"DeathMatch.RpcShowKillFeed",
                                                                         RemoteCallKind::ClientRpc, Channel::Reliable};
const Remote<&DeathMatch::UserCode_TargetShowKillAddScore> TargetShowKillAddScoreCall{
    "DeathMatch.TargetShowKillAddScore", RemoteCallKind::TargetRpc, Channel::Reliable};

// Held per peer rather than in the mode object, so values set through the accessors before that
// object exists are there when Start reads them. The match time is in seconds.
struct DeathMatchStatics {
    int serverTotalMatchTime = 111130;
    int botCount = 0;
    int botDifficulty = static_cast<int>(Korvane::BOTDifficulty::Normal);
};

struct ModeRandom {
    std::mt19937 engine{Engine::NewRandomSeed()};
};

bool HostMode() { return NetworkSystem::Current().mode() == Netcode::NetworkMode::Host; }

void SetActive(SceneObject* o, bool active) {
    if (o) o->SetActive(active);
}

std::string Describe(NetworkIdentity* identity) {
    return identity ? identity->sceneObject().name() + " (net id " + std::to_string(identity->netId()) + ")" : "null";
}
}  // namespace

const char* ToString(GameState state) { return state == GameState::End ? "End" : "DuringMatch"; }

// The accessors return references, so the same call reads and sets. They act on the current peer,
// which must be the hosting one for the value to affect the match.
int& DeathMatch::ServerTotalMatchTime() { return Peer::Current().Statics<DeathMatchStatics>().serverTotalMatchTime; }
int& DeathMatch::BOTCount() { return Peer::Current().Statics<DeathMatchStatics>().botCount; }
int& DeathMatch::BOTDifficulty() { return Peer::Current().Statics<DeathMatchStatics>().botDifficulty; }

std::mt19937& DeathMatch::Random() { return sceneObject().peer().Statics<ModeRandom>().engine; }

// Minutes are not split into hours: 65 gives "1:05" and 111130 gives "1852:10". Negative time
// shows as "0:00".
std::string DeathMatch::FormatClock(std::int32_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int32_t s = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

// A player has no entry until something is counted, so a missing one means 0 rather than an error.
std::int32_t DeathMatch::ValueOr0(const PlayerPerfDic& dictionary, std::uint32_t netId) {
    const std::int32_t* v = dictionary.Find(netId);
    return v ? *v : 0;
}

// Because a missing entry reads as 0, the first death of a player writes 1 without any prior
// set-up.
void DeathMatch::AddTo(PlayerPerfDic& dictionary, std::uint32_t netId, std::int32_t amount) {
    dictionary.Set(netId, ValueOr0(dictionary, netId) + amount);
}

// ---- Server side ----

void DeathMatch::AddPlayer(NetworkIdentity* newPlayer) {
    // The list holds net ids, not objects, so the score board and the restart look each player up
    // again and cope with one that has gone.
    if (!Netcode::ServerActiveOrWarn("DeathMatch.AddPlayer") || !newPlayer) return;
    if (!playerList.Add(newPlayer->netId())) Log::Error("DeathMatch -> player already in list. player: " + Describe(newPlayer));
}

void DeathMatch::RemovePlayer(NetworkIdentity* removingPlayer) {
    if (!Netcode::ServerActiveOrWarn("DeathMatch.RemovePlayer") || !removingPlayer) return;
    if (!playerList.Remove(removingPlayer->netId()))
        Log::Error("DeathMatch -> player not in list. player: " + Describe(removingPlayer));
}

// Two stages: a server of any mode listens for deaths, but only a host goes on to start the clock
// and set up players and bots.
void DeathMatch::Start() {
    if (!isServer()) return;
    baseAttackEventHandler = sceneObject().GetComponent<Tessary::BaseAttackEventHandler>();
    if (baseAttackEventHandler && !subscribedToDeaths_) {
        deathKey_ = baseAttackEventHandler->ServerCharacterDeathEventHandlers.Add(
            [this](NetworkIdentity* hitted, Tessary::BodyPartType part, float damage, Tessary::DamageType type,
                   Vector3 direction, NetworkIdentity* attacker) {
                ServerOnCharacterDeath(hitted, part, damage, type, direction, attacker);
            });
        subscribedToDeaths_ = true;
    } else if (!baseAttackEventHandler) {
        Log::Error("DeathMatch.Start(): no BaseAttackEventHandler on the mode object", this);
    }
    if (!HostMode()) return;
    // Set before the countdown starts, since the countdown ends the match as soon as it finds a
    // value of 0 or less.
    TimeLeft = ServerTotalMatchTime();
    countDown_ = StartRoutine(ServerTimeCountDown());
    // Stops here with the clock already running. SpawnBots takes an index modulo the number of
    // points, so it must not be reached with none.
    if (RespawnPoints.empty()) {
        Log::Error("DeathMatch.Start(): the map has no respawn points", this);
        return;
    }
    // The returned index goes to SpawnBots, which begins at the point after it.
    const int last = GameScenePlayerSpawner::SetSpawnPlayerForThisScene(playerTemplate, RespawnPoints);
    SpawnBots(last);
}

// Hands out the points in a circle: with 4 points and startIndex 2, three bots get points 3, 0 and
// 1. A template that cannot be instantiated ends the loop, as the remaining bots would use the
// same one.
void DeathMatch::SpawnBots(int startIndex) {
    const int count = static_cast<int>(RespawnPoints.size());
    int index = startIndex;
    for (int i = 0; i < BOTCount(); ++i) {
        index = (index + 1) % count;
        const Vector3 point = RespawnPoints[static_cast<std::size_t>(index)]->position();
        NetworkIdentity* identity = Netcode::InstantiateNetworked(playerTemplate, point, Quaternion::identity());
        if (!identity) return;
        // Bots that wrap round the points share them: each later one stands beside the point.
        identity->transform().SetPosition(Tessary::PlayerPlacement::Beside(point, &identity->sceneObject()));
        NetworkSystem::Current().server().Spawn(&identity->sceneObject());
        if (BOT* bot = identity->sceneObject().GetComponent<BOT>()) {
            bot->SetEnabled(true);
            // May follow the enabling, because BOT reads the difficulty fields in Update and not
            // in OnEnable. A level outside the table leaves the bot's defaults.
            bot->SetDifficulty(BOTDifficulty());
        } else {
            Log::Error("DeathMatch: the player template \"" + playerTemplate + "\" has no BOT component", this);
        }
        bots_.push_back(&identity->sceneObject());
    }
}

// Tests before it waits, so a start value of 2 gives two waits of a second and then End, and a
// start value of 0 ends the match at once. The routine finishes with the match; a new match needs
// a new one.
Routine DeathMatch::ServerTimeCountDown() {
    while (true) {
        if (TimeLeft.value() <= 0) {
            gameState = GameState::End;
            co_return;
        }
        co_await Wait::Seconds(1);
        TimeLeft = TimeLeft.value() - 1;
    }
}

// Each death counts for the victim and brings a respawn. Score and kill are given only when there
// is an attacker other than the victim, so killing oneself costs a death and earns nothing.
void DeathMatch::ServerOnCharacterDeath(NetworkIdentity* hittedIdentity, Tessary::BodyPartType, float,
                                        Tessary::DamageType damageType, Vector3, NetworkIdentity* attackerIdentity) {
    if (!Netcode::ServerActiveOrWarn("DeathMatch.ServerOnCharacterDeath") || !hittedIdentity) return;
    auto* victim = hittedIdentity->sceneObject().GetComponent<BaseNetworkPlayer>();
    if (victim) StartRoutine(ServerRespawn(RespawnTime, victim));
    AddTo(PlayerDeath, hittedIdentity->netId(), 1);
    if (attackerIdentity && attackerIdentity != hittedIdentity) {
        AddTo(PlayerScore, attackerIdentity->netId(), ScoreEachKill);
        AddTo(PlayerKill, attackerIdentity->netId(), 1);
        // An attacker without a client connection keeps the points but gets no score message.
        if (auto* conn = attackerIdentity->connectionToClient())
            TargetShowKillAddScore(conn, Ref<NetworkIdentity>(attackerIdentity), ScoreEachKill);
    }
    // Id 0 stands for a death without an attacker.
    RpcShowKillFeed(attackerIdentity ? attackerIdentity->netId() : 0, damageType, hittedIdentity->netId());
}

Vector3 DeathMatch::RandomRespawnPoint(const BaseNetworkPlayer& player) {
    return Tessary::PlayerPlacement::Pick(RespawnPoints, Random(), &player.sceneObject());
}

// With a NetworkTransform the move is made as a teleport through it, and the player's rotation is
// kept; otherwise the transform is set directly.
void DeathMatch::ServerSetPosition(BaseNetworkPlayer& player, Vector3 position) {
    if (auto* sync = player.sceneObject().GetComponent<Netcode::NetworkTransform>())
        sync->ServerTeleport(position, player.transform().rotation());
    else
        player.transform().SetPosition(position);
}

// Holds the player through a Ref and checks again after the delay, since the player may have left
// or the server stopped meanwhile. Health is refilled before the status turns Live, so code
// reacting to the status finds full health.
Routine DeathMatch::ServerRespawn(float delay, Ref<BaseNetworkPlayer> player) {
    co_await Wait::Seconds(delay);
    if (!Netcode::ServerActiveOrWarn("DeathMatch.ServerRespawn") || !player) co_return;
    player->HP = BaseNetworkPlayer::FullHP;
    player->ServerSetStatus(Tessary::PlayerStatus::Live);
    if (!RespawnPoints.empty()) ServerSetPosition(*player, RandomRespawnPoint(*player));
}

// Changes the state and nothing else; clearing the scores, restarting the clock and moving the
// players happen in OnGameStateUpdate.
void DeathMatch::ServerRestartMatch() {
    if (!Netcode::ServerActiveOrWarn("DeathMatch.ServerRestartMatch")) return;
    gameState = GameState::DuringMatch;
}

void DeathMatch::ServerBackToMenu() {
    if (!Netcode::ServerActiveOrWarn("DeathMatch.ServerBackToMenu")) return;
    if (auto* manager = KeshNetworkManager::Singleton()) manager->ServerChangeScene(KeshNetworkManager::MenuSceneName);
}

// ---- Calls ----

void DeathMatch::RpcShowKillFeed(std::uint32_t attackerID, Tessary::DamageType weapon, std::uint32_t damagedPlayerID) {
    RpcShowKillFeedCall.Send(this, attackerID, static_cast<std::int32_t>(weapon), damagedPlayerID);
}

// Runs on the clients. The message carries ids, so attacker and victim are looked up here, and the
// line is dropped unless both are found with a BaseNetworkPlayer.
void DeathMatch::UserCode_RpcShowKillFeed(std::uint32_t attackerID, std::int32_t weapon, std::uint32_t damagedPlayerID) {
    NetworkIdentity* attacker = NetworkIdentity::Find(attackerID);
    NetworkIdentity* victim = NetworkIdentity::Find(damagedPlayerID);
    auto* attackerPlayer = attacker ? attacker->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    auto* victimPlayer = victim ? victim->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    if (!attackerPlayer || !victimPlayer) return;
    // The weapon travels as a plain integer. A number that matches no damage type is shown as its
    // digits, so 99 would appear as "[99]" if it were unknown.
    const auto type = Tessary::DamageTypeFromInt(weapon);
    const std::string weaponName = type ? std::string(Tessary::ToString(*type)) : std::to_string(weapon);
    const std::string attackerName = BoundedPlayerName(attackerPlayer->PlayerName.value());
    const std::string victimName = BoundedPlayerName(victimPlayer->PlayerName.value());
    Log::Info(attackerName + "," + victimName);
    if (killFeedManager) killFeedManager->AddToKillFeed(attackerName, "[" + weaponName + "]", victimName);
}

void DeathMatch::TargetShowKillAddScore(Netcode::NetworkConnection* target, Ref<NetworkIdentity> player, std::int32_t score) {
    TargetShowKillAddScoreCall.SendTo(this, target, player, score);
}

void DeathMatch::UserCode_TargetShowKillAddScore(Ref<NetworkIdentity> player, std::int32_t score) {
    if (player && player.get() == NetworkSystem::Current().client().localPlayer()) AddScoreEffect::ShowAddScoreEffect(score);
}

// ---- Client side ----

void DeathMatch::OnStartClient() {
    PlayerScore.OnChange = [this](Netcode::SyncOperation op, const std::uint32_t& id, const std::int32_t& v) {
        OnPlayerScoreUpdated(op, id, v);
    };
    PlayerDeath.OnChange = [this](Netcode::SyncOperation op, const std::uint32_t& id, const std::int32_t& v) {
        OnPlayerDeathUpdated(op, id, v);
    };
    PlayerKill.OnChange = [this](Netcode::SyncOperation op, const std::uint32_t& id, const std::int32_t& v) {
        OnPlayerKillUpdated(op, id, v);
    };
    // Taken from this client's own clock, so for someone who joins late the match time used for
    // rewards counts from the joining.
    LocalCurrentMatchStartTime = Time::time();
    if (matchRewardsPanel) matchRewardsPanel->Hide();
    // Shows the time already held, without waiting for the next change to reach OnTimeLeftUpdate.
    if (TimeUI) TimeUI->SetText(FormatClock(TimeLeft.value()));
    OpenRewardTicket();
}

// The service grants a settlement only against a match it was told of when the match began.
void DeathMatch::OpenRewardTicket() {
    if (Account::AccountManager::IsLogin())
        Account::MatchRewards::OpenMatch([] { Log::Info("DeathMatch: the match's reward ticket is open"); });
}

// The handler captures this, so leaving it registered would let a later death call into a
// destroyed object.
void DeathMatch::OnDestroy() {
    if (subscribedToDeaths_ && baseAttackEventHandler) baseAttackEventHandler->ServerCharacterDeathEventHandlers.Remove(deathKey_);
    subscribedToDeaths_ = false;
}

void DeathMatch::OnTimeLeftUpdate(const std::int32_t&, const std::int32_t& newTime) {
    if (TimeUI) TimeUI->SetText(FormatClock(newTime));
}

void DeathMatch::OnPlayerScoreUpdated(Netcode::SyncOperation, std::uint32_t netId, std::int32_t value) {
    Log::Info("OnPlayerScoreUpdated");
    // The tables report changes for all players, but the label belongs to the local one. There may
    // be no local player yet, hence the null test.
    NetworkIdentity* local = NetworkSystem::Current().client().localPlayer();
    if (localScoreUI && local && local->netId() == netId) localScoreUI->SetText("Score: " + std::to_string(value));
}

void DeathMatch::OnPlayerKillUpdated(Netcode::SyncOperation, std::uint32_t, std::int32_t) { Log::Info("OnPlayerKillUpdated"); }
void DeathMatch::OnPlayerDeathUpdated(Netcode::SyncOperation, std::uint32_t, std::int32_t) { Log::Info("OnPlayerDeathUpdated"); }

// Rows are kept by net id and reused at the next opening, so only new players cost an
// instantiation. Nothing here follows later changes: the figures are those of the moment of the
// call.
void DeathMatch::OpenAndUpdateScoreBoard() {
    SetActive(ScoreBoard.get(), true);
    for (std::uint32_t id : playerList) {
        // The lookup inserts an empty entry for a new id. If no row can be made the entry stays
        // empty, and the next opening tries again.
        Ref<SceneObject>& row = scoreBoardPlayerInstances[id];
        if (!row && !rowTemplate.empty()) {
            row = Templates::Instantiate(rowTemplate);
            if (row) {
                if (scoreBoardPlayersRoot) row->transform().SetParent(&scoreBoardPlayersRoot->transform(), false);
                row->transform().SetLocalScale(Vector3::one());
            }
        }
        if (!row) continue;
        auto* panel = row->GetComponent<DMPlayerPanel>();
        if (!panel) continue;
        // A listed player whose object cannot be found keeps the name already in the row, while
        // the figures below are still refreshed.
        if (NetworkIdentity* identity = NetworkIdentity::Find(id))
            if (auto* player = identity->sceneObject().GetComponent<BaseNetworkPlayer>())
                if (panel->playerName) panel->playerName->SetText(BoundedPlayerName(player->PlayerName.value()));
        if (panel->Score) panel->Score->SetText(std::to_string(ValueOr0(PlayerScore, id)));
        if (panel->Kill) panel->Kill->SetText(std::to_string(ValueOr0(PlayerKill, id)));
        if (panel->Death) panel->Death->SetText(std::to_string(ValueOr0(PlayerDeath, id)));
    }
    // Drops the rows of players who have left. erase returns the following entry, so the iterator
    // is advanced by hand only when a row is kept.
    for (auto it = scoreBoardPlayerInstances.begin(); it != scoreBoardPlayerInstances.end();) {
        if (playerList.Contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second) Object::Destroy(it->second.get());
        it = scoreBoardPlayerInstances.erase(it);
    }
}

void DeathMatch::CloseScoreBoard() { SetActive(ScoreBoard.get(), false); }

// Each branch does the client's part first and returns there unless this peer is the host. The
// host then resets play for a new match, or stops hits and locks its own player at the end.
void DeathMatch::OnGameStateUpdate(const GameState&, const GameState& newState) {
    Log::Info(std::string("OnGameStateUpdate: ") + ToString(newState));
    const bool host = HostMode();
    NetworkIdentity* local = NetworkSystem::Current().client().localPlayer();
    auto* localPlayer = local ? local->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
    if (newState == GameState::DuringMatch) {
        LocalCurrentMatchStartTime = Time::time();
        // Closing the board settles the last match; its settlement opens the new match's ticket when answered.
        const bool settling = matchRewardsPanel && matchRewardsPanel->needSettle;
        if (matchRewardsPanel) matchRewardsPanel->Hide();
        SetActive(ScoreBoard.get(), false);
        if (!settling) OpenRewardTicket();
        SetActive(ScoreBoardCloseButton.get(), true);
        Tessary::Control::TouchScreenHud::SetHidden(false);
        if (!host) return;
        SetActive(ServerMatchEndUI.get(), false);
        if (baseAttackEventHandler) baseAttackEventHandler->AcceptingCharacterHitRequest = true;
        TimeLeft = ServerTotalMatchTime();
        // A restart can come while the old countdown still runs; two routines would take two
        // seconds off the clock per second.
        if (countDown_.valid()) StopRoutine(countDown_);
        countDown_ = StartRoutine(ServerTimeCountDown());
        PlayerScore.Clear();
        PlayerKill.Clear();
        PlayerDeath.Clear();
        // Walks a copy of the ids, so a change to playerList during the loop cannot upset the
        // iteration.
        for (std::uint32_t id : std::vector<std::uint32_t>(playerList.begin(), playerList.end())) {
            NetworkIdentity* identity = NetworkSystem::Current().server().FindSpawned(id);
            auto* player = identity ? identity->sceneObject().GetComponent<BaseNetworkPlayer>() : nullptr;
            if (!player || RespawnPoints.empty()) continue;
            ServerSetPosition(*player, RandomRespawnPoint(*player));
            player->HP = BaseNetworkPlayer::FullHP;
        }
        if (localPlayer) localPlayer->IsControlLockedByServer = false;
    } else {
        OpenAndUpdateScoreBoard();
        // At the end of a match the board is the result screen, so its close button goes until the
        // next match begins.
        SetActive(ScoreBoardCloseButton.get(), false);
        Tessary::Control::TouchScreenHud::SetHidden(true);
        if (matchRewardsPanel) matchRewardsPanel->Hide();
        StartRewardRoad();
        if (!host) return;
        SetActive(ServerMatchEndUI.get(), true);
        // Refuses further hit requests so the final scores stand; the DuringMatch branch switches
        // them on again.
        if (baseAttackEventHandler) baseAttackEventHandler->AcceptingCharacterHitRequest = false;
        if (localPlayer) localPlayer->IsControlLockedByServer = true;
    }
}

// Asks the service for an estimate, shows it on the panel, and gives the panel a Settle function
// that claims the reward later. Players who are not signed in get the offline note instead.
void DeathMatch::StartRewardRoad() {
    if (!matchRewardsPanel) return;
    if (!Account::AccountManager::IsLogin()) {
        matchRewardsPanel->ShowOfflinePromp();
        return;
    }
    NetworkIdentity* local = NetworkSystem::Current().client().localPlayer();
    const std::uint32_t id = local ? local->netId() : 0;
    // Copied now because the host clears the score tables at a restart, while the estimate and the
    // settlement arrive later. Without a local player the id is 0 and both figures normally come
    // out as 0.
    const int playerKills = ValueOr0(PlayerKill, id);
    const int scores = ValueOr0(PlayerScore, id);
    // Whole seconds, rounded to the nearest; in the default rounding mode a tie goes to the even
    // number, so 90.5 becomes 90.
    const int matchTime = static_cast<int>(std::nearbyint(Time::time() - LocalCurrentMatchStartTime));
    // The callbacks capture Refs rather than bare pointers, because the answer may come after the
    // scene has gone; each tests its Ref before using it.
    Ref<Account::MatchRewardsPanel> panel = matchRewardsPanel;
    Ref<DeathMatch> mode = this;
    Account::MatchRewards::MatchRewardEstimation_DeathMatch(
        matchTime, 0, playerKills, scores, [panel, mode, matchTime, playerKills, scores](double exp, double credits) {
            if (!panel) return;
            panel->Initialize(exp, credits);
            // Sends the same figures as the estimate, so the settlement is for the result the
            // player was shown.
            panel->Settle = [mode, matchTime, playerKills, scores](bool watched, const std::string& token,
                                                                   Account::MatchRewards::AdsProvider provider) {
                Account::MatchRewards::MatchReward_DeathMatch(matchTime, 0, playerKills, scores, watched, token, provider,
                                                              [mode] {
                                                                  // Opens the next ticket only if a new match is
                                                                  // already running. If the state is still End, the
                                                                  // change to DuringMatch opens it, since by then no
                                                                  // settlement is pending.
                                                                  if (mode && mode->gameState.value() == GameState::DuringMatch)
                                                                      mode->OpenRewardTicket();
                                                              });
            };
        });
}

}  // namespace Korvane
