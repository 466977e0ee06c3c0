#pragma once
// The mode object of a zombie map, on the scene object of the ReqHandlersCenter beside its
// ZombieDifficultySettings and RegionalZombieSpawner. The host keeps the players and their scores, counts
// the rounds down, spawns zombies at the round's rate up to its cap and a boss when the round has one,
// resolves the players' hits on zombies and ends the game when every player is dead; every client shows
// the round, the count-down, the middle texts, its score and at the end the result board and reward panel.
//
// Synchronised, in order: playerList (set of net ids) | PlayerScore (net id → int32) | TotalZombieDead int32
// (dirty bit 4) | CurrentRound int32 (8) | CurrentRoundCountDown int32 (16) | gameState int32 (32).
// Calls (reliable): RpcShowMiddleText(string) to every client; TargetSetPosition(net id, 3 floats) and
// TargetShowKillAddScore(net id, int32) to one connection.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/RandomSeed.h"
#include "engine/math/Mathf.h"
#include "game/modes/DeathMatch.h"
#include "game/modes/ZombieDifficultySettings.h"
#include "game/player/damage/IAttackEventHandler.h"
#include "game/player/damage/IPlayerListManager.h"
#include "game/player/damage/IZombieAttackEventHandler.h"
#include "netcode/NetworkBehaviour.h"

namespace Korvane::Engine {
class Animation;
class SceneObject;
class Transform;
}  // namespace Korvane::Engine
namespace Korvane::Engine::Ui {
class Text;
}
namespace Korvane::Account {
class MatchRewardsPanel;
}

namespace Korvane {

class RegionalZombieSpawner;

class ZombieSurvival : public Netcode::NetworkBehaviour,
                       public Tessary::IAttackEventHandler,
                       public Tessary::IZombieAttackEventHandler,
                       public Tessary::IPlayerListManager {
public:
    using PlayerList = Netcode::SyncSet<std::uint32_t>;
    using PlayerScoreDic = Netcode::SyncDictionary<std::uint32_t, std::int32_t>;

    // The chosen difficulty, written by the lobby (or the command line) before the map loads.
    static Difficulty& difficulty();

    std::string playerTemplate;
    float RespawnTime = 10;  // seconds
    std::vector<Engine::Transform*> RespawnPoints;
    PlayerList playerList{this};
    PlayerScoreDic PlayerScore{this};
    Netcode::SyncVar<std::int32_t> TotalZombieDead{this, 0};
    Engine::Ref<Engine::Ui::Text> localScoreUI;
    float LocalCurrentMatchStartTime = 0;  // local game seconds
    int TimeEachRound = 50;                // seconds
    std::string bossTemplate;
    Netcode::SyncVar<std::int32_t> CurrentRound{this, 0, &ZombieSurvival::OnCurrentRoundUpdated};
    Netcode::SyncVar<std::int32_t> CurrentRoundCountDown{this, 0, &ZombieSurvival::OnCurrentRoundCountDown};
    Netcode::SyncVar<GameState> gameState{this, GameState::DuringMatch, &ZombieSurvival::OnGameStateUpdate};
    Engine::Ref<Engine::Ui::Text> Round, CountDown, MiddleText;
    Engine::Ref<Engine::Animation> MiddleTextAnim;  // clip "MiddleTextPopup"
    Difficulty _difficulty = Difficulty::Normal;
    const EachRoundsDifficulttySettings* difficultySetting = nullptr;
    Engine::RoutineHandle ServerRoundCountingCor;
    Engine::Ref<RegionalZombieSpawner> zombieSpawner;
    float ZombieHealth = 100, ZombieDamage = 100;
    int ZombieScore = 100;
    float ZombieSpawnInterval = 5;  // seconds
    int MaxZombies = 10;
    float BossHealth = 500, BossDamage = 100;
    int BossScore = 500;
    float lastZombieSpawnTime = Engine::Mathf::MostNegative;
    Engine::Ref<Engine::SceneObject> ResultBoardRoot;
    Engine::Ref<Engine::SceneObject> ScoreBoardPlayerBarRoot;
    std::string rowTemplate;  // a UI object with a DMPlayerPanel
    Engine::Ref<Engine::Ui::Text> RoundResult, ZombiesDeadResult, TotalScoreResult;
    Engine::Ref<Engine::SceneObject> RestartButton;
    Engine::Ref<Account::MatchRewardsPanel> matchRewardsPanel;
    std::vector<Engine::Ref<Engine::SceneObject>> ScoreBoardPlayerInstances;
    // Shows or hides the touch controls, when the scene has them.
    std::function<void(bool hide)> SetUIHideStatus;

    // ---- Server side ----
    void AddPlayer(Netcode::NetworkIdentity* newPlayer) override;
    void RemovePlayer(Netcode::NetworkIdentity* removingPlayer) override;
    void OnHitCharacter(Netcode::NetworkIdentity* hittedIdentity, Tessary::BodyPartType bodyPart, float damage,
                        Tessary::DamageType damageType, Engine::Vector3 direction,
                        Netcode::NetworkIdentity* attackerIdentity) override;
    void ServerOnPlayerKilled(Tessary::BaseNetworkPlayer* player) override;
    void InitialGame();
    void Restart();
    void RespawnPlayer(Tessary::BaseNetworkPlayer& player);

    // ---- Network calls ----
    void RpcShowMiddleText(const std::string& middleText);
    void TargetSetPosition(Netcode::NetworkConnection* target, Engine::Ref<Netcode::NetworkIdentity> player,
                           Engine::Vector3 position);
    void TargetShowKillAddScore(Netcode::NetworkConnection* target, Engine::Ref<Netcode::NetworkIdentity> player,
                                std::int32_t score);
    void UserCode_RpcShowMiddleText(std::string middleText);
    void UserCode_TargetSetPosition(Engine::Ref<Netcode::NetworkIdentity> player, Engine::Vector3 position);
    void UserCode_TargetShowKillAddScore(Engine::Ref<Netcode::NetworkIdentity> player, std::int32_t score);

    // ---- Client side ----
    void OnGameStateUpdate(const GameState& oldState, const GameState& newState);
    void OnCurrentRoundUpdated(const std::int32_t& oldRound, const std::int32_t& newRound);
    void OnCurrentRoundCountDown(const std::int32_t& oldValue, const std::int32_t& newValue);
    void OnPlayerScoreUpdated(Netcode::SyncOperation op, std::uint32_t netId, std::int32_t value);
    void ShowResult();

    void Start() override;
    void OnStartClient() override;
    void Update() override;

    // The score of `netId`, 0 without an entry.
    std::int32_t ScoreOf(std::uint32_t netId) const;

private:
    Engine::Routine RoundCounting();
    Engine::Routine RespawnPlayer(Engine::Ref<Tessary::BaseNetworkPlayer> player, float delay);
    void StartRewardRoad();
    void OpenRewardTicket();
    bool EveryoneIsListening() const;
    std::mt19937 random_{Engine::NewRandomSeed()};
};

}  // namespace Korvane
