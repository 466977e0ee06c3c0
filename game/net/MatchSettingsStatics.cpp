#include "game/net/MatchSettingsStatics.h"

#include "game/modes/DeathMatch.h"
#include "game/modes/ZombieSurvival.h"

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
    if (difficulty < 0 || difficulty >= 4) return std::to_string(difficulty);
    ZombieSurvival::difficulty() = static_cast<Difficulty>(difficulty);
    return ZombieDifficultyNames[difficulty];
}

std::map<std::string, int> MatchSettingsStatics::Describe() {
    return {{"DeathMatch.BOTCount", DeathMatch::BOTCount()},
            {"DeathMatch.BOTDifficulty", DeathMatch::BOTDifficulty()},
            {"DeathMatch.ServerTotalMatchTime", DeathMatch::ServerTotalMatchTime()}};
}

}  // namespace Korvane
