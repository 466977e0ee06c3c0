#include "game/net/MatchSettingsStatics.h"

#include "engine/core/Log.h"

namespace Korvane {

void MatchSettingsStatics::WriteDeathMatch(int botCount, int botDifficulty, int matchSeconds) {
    Engine::Log::Info("Deathmatch settings: " + std::to_string(botCount) + " bots, difficulty " +
                      std::to_string(botDifficulty) + ", " + std::to_string(matchSeconds) + " s");
}

std::string MatchSettingsStatics::WriteZombieSurvival(int difficulty) {
    static constexpr const char* Names[] = {"Easy", "Normal", "Hard", "Extreme"};
    // The zombie-survival mode's static joins here when that mode exists.
    return difficulty >= 0 && difficulty < 4 ? Names[difficulty] : std::to_string(difficulty);
}

std::map<std::string, int> MatchSettingsStatics::Describe() { return {}; }

}  // namespace Korvane
