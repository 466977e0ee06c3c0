/*
 * Turns the difficulty data into tables and answers lookups by difficulty and round. Reading
 * builds the new tables aside and installs them only once every entry has passed, so after a
 * successful read each lookup finds at least one table with at least one row. The lookups then
 * clamp or fall back instead of reporting an error.
 */
#include "game/modes/ZombieDifficultySettings.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace Korvane {

namespace {
// The order must follow the values of Difficulty, because an index here is converted to the enum
// and back.
constexpr const char* kNames[] = {"Easy", "Normal", "Hard", "Extreme"};
constexpr const char* kDataFile = "zombie_difficulty.json";
}  // namespace

const char* ToString(Difficulty difficulty) {
    // A negative value turns into a huge index, so the single upper bound test also yields
    // "Unknown" for it.
    const auto i = static_cast<std::size_t>(difficulty);
    return i < std::size(kNames) ? kNames[i] : "Unknown";
}

std::optional<Difficulty> DifficultyFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        const std::string_view known = kNames[i];
        // Equal sizes are required first, since std::equal reads as many characters from `name` as
        // `known` has.
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<Difficulty>(i);
    }
    return std::nullopt;
}

const DifficulttySetting& EachRoundsDifficulttySettings::GetDifficulttySetting(int round) const {
    const int last = static_cast<int>(difficultyEachRound.size()) - 1;
    // With three rows, round 5 gives row 2 and round -1 gives row 0. Without rows the upper bound
    // would be -1, below the lower one.
    return difficultyEachRound[static_cast<std::size_t>(std::clamp(round, 0, last))];
}

const EachRoundsDifficulttySettings& ZombieDifficultySettings::GetEachRoundsDifficulttySetting(Difficulty difficulty) const {
    for (const auto& table : DifficultySettings)
        if (table.difficulty == difficulty) return table;
    // The reference points into the vector, so a later successful ReadJson invalidates it for
    // anyone who kept it.
    return DifficultySettings.front();
}

bool ZombieDifficultySettings::ReadJson(const nlohmann::json& json, std::string& error) {
    std::vector<EachRoundsDifficulttySettings> tables;
    try {
        const auto& list = json.at("DifficultySettings");
        if (!list.is_array() || list.empty()) {
            error = "DifficultySettings: needs at least one table";
            return false;
        }
        for (const auto& entry : list) {
            EachRoundsDifficulttySettings table;
            const auto difficulty = DifficultyFromName(entry.at("difficulty").get<std::string>());
            if (!difficulty) {
                error = "unknown difficulty \"" + entry.at("difficulty").get<std::string>() + "\"";
                return false;
            }
            table.difficulty = *difficulty;
            for (const auto& row : entry.at("difficultyEachRound")) {
                DifficulttySetting s;
                // A missing key keeps the default of DifficulttySetting, while a value of the
                // wrong type throws and ends in the catch below.
                s.ZombieHealth = row.value("ZombieHealth", s.ZombieHealth);
                s.ZombieDamage = row.value("ZombieDamage", s.ZombieDamage);
                s.ZombieScore = row.value("ZombieScore", s.ZombieScore);
                s.ZombieSpawnInterval = row.value("ZombieSpawnInterval", s.ZombieSpawnInterval);
                s.MaxZombies = row.value("MaxZombies", s.MaxZombies);
                s.HaveBoss = row.value("HaveBoss", s.HaveBoss);
                s.BossHealth = row.value("BossHealth", s.BossHealth);
                s.BossDamage = row.value("BossDamage", s.BossDamage);
                s.BossScore = row.value("BossScore", s.BossScore);
                // The negated comparison also rejects NaN, which `<= 0` would let through.
                if (!(s.ZombieSpawnInterval > 0) || s.MaxZombies < 0) {
                    error = std::string(ToString(table.difficulty)) + ": a round needs a positive spawn interval and a "
                            "non-negative MaxZombies";
                    return false;
                }
                table.difficultyEachRound.push_back(s);
            }
            if (table.difficultyEachRound.empty()) {
                error = std::string(ToString(table.difficulty)) + ": no rounds";
                return false;
            }
            tables.push_back(std::move(table));
        }
    } catch (const nlohmann::json::exception& e) {
        // Missing required keys and wrong types arrive here as exceptions, with the old tables
        // still in place.
        error = e.what();
        return false;
    }
    DifficultySettings = std::move(tables);
    return true;
}

bool ZombieDifficultySettings::LoadDefault() {
    const auto data = Engine::Resources::LoadJson(kDataFile);
    if (!data) return false;
    std::string error;
    if (ReadJson(*data, error)) return true;
    Engine::Log::Error(std::string(kDataFile) + ": " + error, this);
    return false;
}

}  // namespace Korvane
