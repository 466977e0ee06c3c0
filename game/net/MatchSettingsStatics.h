#pragma once
// Where the lobby's Start writes the chosen settings: the process-wide statics of the mode classes.
#include <map>
#include <string>

namespace Korvane {

struct MatchSettingsStatics {
    // DeathMatch.BOTCount, DeathMatch.BOTDifficulty (a bot difficulty level) and
    // DeathMatch.ServerTotalMatchTime (seconds).
    static void WriteDeathMatch(int botCount, int botDifficulty, int matchSeconds);
    // ZombieSurvival.difficulty (Easy 0, Normal 1, Hard 2, Extreme 3); returns the difficulty's name.
    static std::string WriteZombieSurvival(int difficulty);
    // The current values by their qualified names ("DeathMatch.BOTCount", ...).
    static std::map<std::string, int> Describe();
};

}  // namespace Korvane
