#pragma once
// The match settings of the command line, written into the mode's statics the way the lobby will:
//   --mode deathmatch            play a deathmatch (default map: the test map)
//   --bots N                     bots to spawn (0–31)
//   --bot-difficulty NAME        Noob, Easy, Normal, Hard or SuperHard
//   --match-minutes M            match length (1–120 minutes; 10 when not given)
//   --mode zombies               play Zombie Survival (default map: the zombie town)
//   --difficulty NAME            Easy, Normal, Hard or Extreme (Normal when not given)
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace Korvane::App {

struct MatchOptions {
    static constexpr int DefaultMatchMinutes = 10;
    std::string mode;  // "", "deathmatch" or "zombies"
    std::optional<int> bots;
    std::optional<std::string> botDifficulty;
    std::optional<int> matchMinutes;
    std::optional<std::string> zombieDifficulty;

    int difficultyIndex = -1;        // parsed from botDifficulty
    int zombieDifficultyIndex = -1;  // parsed from zombieDifficulty
    bool deathMatch() const { return mode == "deathmatch"; }
    bool zombies() const { return mode == "zombies"; }
};

void AddMatchOptions(CLI::App& cli, MatchOptions& options);
// Checks the options against the map that will be played (empty: the program's default for this start);
// fills in the map the mode needs. Returns what is wrong, or "".
std::string CheckMatchOptions(MatchOptions& options, std::string& map, const std::string& defaultMap);
// Writes the chosen settings into the current peer's mode statics.
void ApplyMatchOptions(const MatchOptions& options);

}  // namespace Korvane::App
