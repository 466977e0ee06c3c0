#pragma once
// The bot difficulty levels and one row of the difficulty table (set on the player template from
// assets/bots.json). The lobby's difficulty selector index is the level.
#include <string_view>
#include <vector>

namespace Korvane {

enum class BOTDifficulty : int { Noob = 0, Easy = 1, Normal = 2, Hard = 3, SuperHard = 4 };

struct BOTDifficultySetting {
    float OverlapseRadius = 50;  // units, search radius and sight-line length
    float SearchInterval = 0.2f; // seconds between searches, > 0
    float HalfFOV = 60;          // degrees
    float AimSpeed = 2;          // fraction of the remaining aim error closed per second
    bool AimWhileFire = false;
};

// The level called `name` ("Noob" … "SuperHard", any case); false when there is none.
bool ParseBOTDifficulty(std::string_view name, BOTDifficulty& out);
std::string_view ToString(BOTDifficulty difficulty);

// The five rows of assets/bots.json, read once per peer; construction defaults where the file is missing.
const std::vector<BOTDifficultySetting>& BOTDifficultyTable();

}  // namespace Korvane
