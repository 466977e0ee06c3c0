#include "game/net/MatchSettingsStatics.h"

#include "game/modes/DeathMatch.h"

namespace Korvane {

namespace {
constexpr const char* ZombieDifficultyNames[] = {"Easy", "Normal", "Hard", "Extreme"};
}

void MatchSettingsStatics::WriteDeathMatch(int botCount, int botDifficulty, int matchSeconds) {
    DeathMatch::BOTCount() = botCount;
    DeathMatch::BOTDifficulty() = botDifficulty;
    DeathMatch::ServerTotalMatchTime() = matchSeconds;
}

std::string MatchSettingsStatics::WriteZombieSurvival(int difficulty) {
    // ZombieSurvival.difficulty joins here when the zombie-survival mode exists; until then the chosen
    // difficulty only travels as the lobby's synchronised value.
    return difficulty >= 0 && difficulty < 4 ? ZombieDifficultyNames[difficulty] : std::to_string(difficulty);
}

std::map<std::string, int> MatchSettingsStatics::Describe() {
    return {{"DeathMatch.BOTCount", DeathMatch::BOTCount()},
            {"DeathMatch.BOTDifficulty", DeathMatch::BOTDifficulty()},
            {"DeathMatch.ServerTotalMatchTime", DeathMatch::ServerTotalMatchTime()}};
}

}  // namespace Korvane
