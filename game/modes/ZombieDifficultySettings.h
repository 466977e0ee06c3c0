#pragma once
// The difficulty tables of Zombie Survival (assets/zombie_difficulty.json): per difficulty, one row of
// zombie and boss values per round; the last row repeats for every later round.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"

namespace Korvane {

enum class Difficulty : std::int32_t { Easy = 0, Normal = 1, Hard = 2, Extreme = 3 };
const char* ToString(Difficulty difficulty);
// "Easy", "Normal", "Hard", "Extreme" (any letter case); none for anything else.
std::optional<Difficulty> DifficultyFromName(std::string_view name);

struct DifficulttySetting {
    float ZombieHealth = 100;
    float ZombieDamage = 10;
    int ZombieScore = 5;
    float ZombieSpawnInterval = 5;  // seconds, > 0
    int MaxZombies = 10;            // >= 0
    bool HaveBoss = false;
    float BossHealth = 500;
    float BossDamage = 25;
    int BossScore = 100;
};

struct EachRoundsDifficulttySettings {
    Difficulty difficulty = Difficulty::Normal;
    std::vector<DifficulttySetting> difficultyEachRound;  // at least one row
    // The row of zero-based `round`; the last row past the end.
    const DifficulttySetting& GetDifficulttySetting(int round) const;
};

class ZombieDifficultySettings : public Engine::Component {
public:
    std::vector<EachRoundsDifficulttySettings> DifficultySettings;

    // The first table of `difficulty`, else the first table. Needs at least one table.
    const EachRoundsDifficulttySettings& GetEachRoundsDifficulttySetting(Difficulty difficulty) const;

    // Reads the tables; false with `error` set, changing nothing, when the data is malformed (no tables, a
    // table without rows, an unknown difficulty, a non-positive interval or a negative count).
    bool ReadJson(const nlohmann::json& json, std::string& error);
    // assets/zombie_difficulty.json; false (logged) when missing or malformed.
    bool LoadDefault();
};

}  // namespace Korvane
