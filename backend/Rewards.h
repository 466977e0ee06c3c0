#pragma once
// The level curve and the match-reward rules, read from assets/backend/rewards.json. Estimation and
// settlement both go through Compute, so they agree; every claim is clamped to what a real match
// of that length allows.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace Korvane::Backend {

struct LevelProgressValue {
    double totalExp = 0;
    double level = 1;
    double currentLevelExp = 0;
    double nextLevelReqExp = 0;
    nlohmann::json ToJson() const;
};

struct LevelCurve {
    std::int64_t FirstLevelExp = 100;  // experience from level 1 to 2, > 0
    double Growth = 1.2;               // each later level needs this many times the previous one, >= 1
    int MaxLevel = 50;                 // >= 1
    LevelProgressValue Of(std::int64_t totalExp) const;
};

struct ModeRewardRules {
    int MinMatchSeconds = 30;     // shorter matches earn nothing
    int MaxMatchSeconds = 1800;   // longer claims count as this long
    double MaxKillsPerMinute = 10;
    double MaxScoresPerMinute = 1000;
    double ExpPerMinute = 0;
    double ExpPerKill = 0;
    double ExpPerScore = 0;
    double CreditsPerMinute = 0;
    double CreditsPerKill = 0;
    double CreditsPerScore = 0;
    std::int64_t MaxExp = 0;      // per match
    std::int64_t MaxCredits = 0;  // per match
};

struct MatchClaim {
    std::int64_t MatchTime = 0;  // seconds, >= 0
    std::int64_t Kills = 0;      // player and bot kills, >= 0
    std::int64_t Scores = 0;     // >= 0
};

struct RewardAmounts {
    std::int64_t Exp = 0;
    std::int64_t Credits = 0;
};

struct RewardRules {
    LevelCurve Curve;
    ModeRewardRules DeathMatch;
    ModeRewardRules ZBSurvival;
    std::int64_t SettlementWindowSeconds = 3600;
    std::int64_t MaxSettlementsPerWindow = 30;
    // What one account may earn from match rewards in any 24 hours.
    std::int64_t DailyExpCap = 20000;
    std::int64_t DailyCreditCap = 2500;

    // secondsAvailable: wall-clock seconds since the account's previous settlement (or creation); a
    // claimed match cannot be longer than that.
    static RewardAmounts Compute(const ModeRewardRules& rules, MatchClaim claim, std::int64_t secondsAvailable);

    // Throws std::runtime_error naming the bad key.
    static RewardRules FromJson(const nlohmann::json& j);
    static RewardRules Load(const std::string& path);
};

}  // namespace Korvane::Backend
