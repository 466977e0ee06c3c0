#pragma once
// The match settings of the command line, written into the mode's statics the way the lobby will:
//   --mode deathmatch            play a deathmatch (default map: the test map)
//   --bots N                     bots to spawn (0–31)
//   --bot-difficulty NAME        Noob, Easy, Normal, Hard or SuperHard
//   --match-minutes M            match length (1–120 minutes; 10 when not given)
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace Korvane::App {

struct MatchOptions {
    static constexpr int DefaultMatchMinutes = 10;
    std::string mode;  // "" or "deathmatch"
    std::optional<int> bots;
    std::optional<std::string> botDifficulty;
    std::optional<int> matchMinutes;

    int difficultyIndex = -1;  // parsed from botDifficulty
    bool deathMatch() const { return mode == "deathmatch"; }
};

void AddMatchOptions(CLI::App& cli, MatchOptions& options);
// Checks the options against the map that will be played (empty: the program's default for this start);
// fills in the map a deathmatch needs. Returns what is wrong, or "".
std::string CheckMatchOptions(MatchOptions& options, std::string& map, const std::string& defaultMap);
// Writes the chosen settings into the current peer's mode statics.
void ApplyMatchOptions(const MatchOptions& options);

}  // namespace Korvane::App
