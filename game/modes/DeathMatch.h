#pragma once
// The mode object of a deathmatch map, on the same scene object as the scene's ReqHandlersCenter and
// BaseAttackEventHandler. The host keeps the player list, counts scores, kills and deaths, runs the match
// clock, respawns the dead, spawns the bots and ends and restarts the match; every client shows the clock,
// its own score, the kill feed, the score board and, at the end, the reward panel.
//
// Synchronised, in order: playerList (set of net ids) | PlayerScore | PlayerKill | PlayerDeath
// (dictionaries net id → int32) | gameState int32 (dirty bit 16) | TimeLeft int32 seconds (dirty bit 32).
// A dictionary has an entry for a player only after its first score, kill or death of the match.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Vector.h"
#include "game/player/DamageType.h"
#include "game/player/BodyPart.h"
#include "game/player/damage/IPlayerListManager.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane::Engine {
class SceneObject;
class Transform;
}
namespace Korvane::Engine::Ui {
class Text;
}
namespace Korvane::Account {
class MatchRewardsPanel;
}
namespace Korvane::Tessary {
class BaseAttackEventHandler;
class BaseNetworkPlayer;
}

namespace Korvane {

class KillFeedManager;

enum class GameState : std::int32_t { DuringMatch = 0, End = 1 };
const char* ToString(GameState state);

}  // namespace Korvane

namespace Korvane::Netcode {
// An unknown state makes the message bad instead of reaching the hook.
template <>
struct NetTraits<GameState> {
    static void Write(NetworkWriter& w, const GameState& v) { w.WriteInt32(static_cast<std::int32_t>(v)); }
    static GameState Read(NetworkReader& r) {
        const std::int32_t v = r.ReadInt32();
        if (v != 0 && v != 1) {
            r.Fail("unknown game state " + std::to_string(v));
            return GameState::DuringMatch;
        }
        return static_cast<GameState>(v);
    }
};
}  // namespace Korvane::Netcode

namespace Korvane {

class DeathMatch : public Netcode::NetworkBehaviour, public Tessary::IPlayerListManager {
public:
    using PlayerList = Netcode::SyncSet<std::uint32_t>;
    using PlayerPerfDic = Netcode::SyncDictionary<std::uint32_t, std::int32_t>;

    // ---- Statics: written by the lobby (or the command line) before the map loads; read on the host ----
    static int& ServerTotalMatchTime();  // seconds
    static int& BOTCount();
    static int& BOTDifficulty();         // index into the bot difficulty table

    PlayerList playerList{this};
    float RespawnTime = 10;  // seconds
    std::vector<Engine::Transform*> RespawnPoints;
    int ScoreEachKill = 100;
    PlayerPerfDic PlayerScore{this};
    PlayerPerfDic PlayerKill{this};
    PlayerPerfDic PlayerDeath{this};
    Netcode::SyncVar<GameState> gameState{this, GameState::DuringMatch, &DeathMatch::OnGameStateUpdate};
    Netcode::SyncVar<std::int32_t> TimeLeft{this, 0, &DeathMatch::OnTimeLeftUpdate};
    float LocalCurrentMatchStartTime = 0;  // local game seconds
    Engine::Ref<Tessary::BaseAttackEventHandler> baseAttackEventHandler;
    std::string playerTemplate;  // the networked player template of humans and bots
    Engine::Ref<KillFeedManager> killFeedManager;
    Engine::Ref<Engine::Ui::Text> TimeUI;
    Engine::Ref<Engine::Ui::Text> localScoreUI;
    Engine::Ref<Engine::SceneObject> ScoreBoard;
    std::string rowTemplate;  // one score-board row: a UI object with a DMPlayerPanel
    Engine::Ref<Engine::SceneObject> scoreBoardPlayersRoot;
    std::map<std::uint32_t, Engine::Ref<Engine::SceneObject>> scoreBoardPlayerInstances;
    Engine::Ref<Engine::SceneObject> ScoreBoardCloseButton;
    Engine::Ref<Engine::SceneObject> ServerMatchEndUI;
    Engine::Ref<Account::MatchRewardsPanel> matchRewardsPanel;

    // "m:ss": 125 → "2:05", 600 → "10:00".
    static std::string FormatClock(std::int32_t seconds);
    // The dictionary's value for `netId`, 0 without an entry.
    static std::int32_t ValueOr0(const PlayerPerfDic& dictionary, std::uint32_t netId);

    // ---- Server side ----
    void AddPlayer(Netcode::NetworkIdentity* newPlayer) override;
    void RemovePlayer(Netcode::NetworkIdentity* removingPlayer) override;
    void ServerOnCharacterDeath(Netcode::NetworkIdentity* hittedIdentity, Tessary::BodyPartType bodyPart, float damage,
                                Tessary::DamageType damageType, Engine::Vector3 direction,
                                Netcode::NetworkIdentity* attackerIdentity);
    void ServerRestartMatch();
    void ServerBackToMenu();
    // Moves a player to `position` through its transform's server teleport, which its controlling peer
    // follows and the movement check accepts.
    void ServerSetPosition(Tessary::BaseNetworkPlayer& player, Engine::Vector3 position);
    // The bots this mode spawned, in spawn order (host only).
    const std::vector<Engine::Ref<Engine::SceneObject>>& bots() const { return bots_; }

    // ---- Network calls (reliable) ----
    void RpcShowKillFeed(std::uint32_t attackerID, Tessary::DamageType weapon, std::uint32_t damagedPlayerID);
    void TargetShowKillAddScore(Netcode::NetworkConnection* target, Engine::Ref<Netcode::NetworkIdentity> player, std::int32_t score);
    void UserCode_RpcShowKillFeed(std::uint32_t attackerID, std::int32_t weapon, std::uint32_t damagedPlayerID);
    void UserCode_TargetShowKillAddScore(Engine::Ref<Netcode::NetworkIdentity> player, std::int32_t score);

    // ---- Client side ----
    void OpenAndUpdateScoreBoard();
    void CloseScoreBoard();
    void OnGameStateUpdate(const GameState& previousState, const GameState& newState);
    void OnTimeLeftUpdate(const std::int32_t& oldTime, const std::int32_t& newTime);
    void OnPlayerScoreUpdated(Netcode::SyncOperation op, std::uint32_t netId, std::int32_t value);
    void OnPlayerKillUpdated(Netcode::SyncOperation op, std::uint32_t netId, std::int32_t value);
    void OnPlayerDeathUpdated(Netcode::SyncOperation op, std::uint32_t netId, std::int32_t value);

    void Start() override;
    void OnStartClient() override;
    void OnDestroy() override;

private:
    Engine::Routine ServerRespawn(float delay, Engine::Ref<Tessary::BaseNetworkPlayer> player);
    Engine::Routine ServerTimeCountDown();
    void SpawnBots(int startIndex);
    void StartRewardRoad();
    void OpenRewardTicket();
    // A respawn point picked at random for `player`: among those nobody else stands on while there are any.
    Engine::Vector3 RandomRespawnPoint(const Tessary::BaseNetworkPlayer& player);
    std::mt19937& Random();
    static void AddTo(PlayerPerfDic& dictionary, std::uint32_t netId, std::int32_t amount);

    std::vector<Engine::Ref<Engine::SceneObject>> bots_;
    Engine::RoutineHandle countDown_;
    bool subscribedToDeaths_ = false;
    Engine::DelegateKey deathKey_;
};

}  // namespace Korvane
