/*
 * Supplies the bot difficulty rows and converts level names to and from BOTDifficulty. One index
 * links it all: the position in kNames is the enum value and the row number. The table is read on
 * first use and kept for the peer, with default settings standing in for rows that could not be
 * read.
 */
#include "game/modes/BOTDifficulty.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"

namespace Korvane {

namespace {
// The order must match the enum, since positions are cast straight to BOTDifficulty.
constexpr std::array<std::string_view, 5> kNames = {"Noob", "Easy", "Normal", "Hard", "SuperHard"};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative char values, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct DifficultyTable {
    bool loaded = false;
    std::vector<BOTDifficultySetting> rows;
};

std::vector<BOTDifficultySetting> Load() {
    std::vector<BOTDifficultySetting> rows(kNames.size());
    auto json = Engine::Resources::LoadJson("bots.json");
    if (!json) return rows;
    const auto& list = json->value("difficulties", nlohmann::json::array());
    // A missing list becomes an empty array and fails here too. A wrong count rejects the whole
    // list, as rows are matched by position alone.
    if (!list.is_array() || list.size() != kNames.size()) {
        Engine::Log::Error("bots.json: \"difficulties\" needs one row for each of the five levels");
        return rows;
    }
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const auto& row = list[i];
        if (!row.is_object()) continue;
        BOTDifficultySetting& s = rows[i];
        try {
            s.OverlapseRadius = std::max(0.f, row.value("OverlapseRadius", s.OverlapseRadius));
            s.SearchInterval = std::max(0.f, row.value("SearchInterval", s.SearchInterval));
            // Absent keys keep the default; a HalfFOV of 200 becomes 180.
            s.HalfFOV = std::clamp(row.value("HalfFOV", s.HalfFOV), 0.f, 180.f);
            s.AimSpeed = std::max(0.f, row.value("AimSpeed", s.AimSpeed));
            s.AimWhileFire = row.value("AimWhileFire", s.AimWhileFire);
        } catch (const nlohmann::json::exception& e) {
            Engine::Log::Error("bots.json: row " + std::string(kNames[i]) + ": " + e.what());
            // A value of the wrong type resets the whole row, including fields already read, so no
            // row is half applied.
            s = {};
        }
    }
    return rows;
}
}  // namespace

// Leaves out untouched when no name matches; "hard" gives index 3.
bool ParseBOTDifficulty(std::string_view name, BOTDifficulty& out) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (SameIgnoringCase(name, kNames[i])) {
            out = static_cast<BOTDifficulty>(i);
            return true;
        }
    return false;
}

std::string_view ToString(BOTDifficulty difficulty) {
    // A negative value turns into a huge unsigned one, so the single comparison below catches both
    // ends.
    const auto i = static_cast<std::size_t>(difficulty);
    return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

const std::vector<BOTDifficultySetting>& BOTDifficultyTable() {
    auto& table = Engine::Peer::Current().Statics<DifficultyTable>();
    if (!table.loaded) {
        table.rows = Load();
        // Set after a failed load as well, so the file is not tried again and the defaults stay.
        table.loaded = true;
    }
    return table.rows;
}

}  // namespace Korvane
