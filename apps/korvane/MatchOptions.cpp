#include "apps/korvane/MatchOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

#include "game/content/NetworkScenes.h"
#include "game/content/ZombieTownMap.h"
#include "game/modes/BOTDifficulty.h"
#include "game/modes/DeathMatch.h"
#include "game/modes/ZombieSurvival.h"
#include "game/net/KeshNetworkManager.h"

namespace Korvane::App {

void AddMatchOptions(CLI::App& cli, MatchOptions& o) {
    cli.add_option("--mode", o.mode,
                   "Game mode: deathmatch (on the test map) or zombies (on the zombie town), unless --map says otherwise")
        ->check(CLI::IsMember({"deathmatch", "zombies"}));
    cli.add_option("--bots", o.bots, "Bots in a deathmatch (0-31)")->check(CLI::Range(0, 31));
    cli.add_option("--bot-difficulty", o.botDifficulty, "Noob, Easy, Normal, Hard or SuperHard");
    cli.add_option("--match-minutes", o.matchMinutes, "Length of a deathmatch in minutes (1-120, default 10)")->check(CLI::Range(1, 120));
    cli.add_option("--difficulty", o.zombieDifficulty, "Zombie Survival difficulty: Easy, Normal, Hard or Extreme");
}

namespace {
// Keeps `map` when it is one of `maps`, or fills in the first when none was named.
std::string CheckMap(const std::string& mode, const std::vector<std::string>& maps, std::string& map,
                     const std::string& defaultMap) {
    const std::string chosen = map.empty() ? defaultMap : map;
    if (std::find(maps.begin(), maps.end(), chosen) != maps.end()) return "";
    if (!map.empty()) return "--mode " + mode + ": \"" + map + "\" is not a map of that mode";
    map = maps.front();
    return "";
}
}  // namespace

std::string CheckMatchOptions(MatchOptions& o, std::string& map, const std::string& defaultMap) {
    const bool settings = o.bots || o.botDifficulty || o.matchMinutes;
    if (settings && !o.deathMatch()) return "--bots, --bot-difficulty and --match-minutes need --mode deathmatch";
    if (o.botDifficulty) {
        BOTDifficulty level{};
        if (!ParseBOTDifficulty(*o.botDifficulty, level))
            return "--bot-difficulty: \"" + *o.botDifficulty + "\" is none of Noob, Easy, Normal, Hard, SuperHard";
        o.difficultyIndex = static_cast<int>(level);
    }
    if (o.zombieDifficulty && !o.zombies()) return "--difficulty needs --mode zombies";
    if (o.zombieDifficulty) {
        const auto difficulty = DifficultyFromName(*o.zombieDifficulty);
        if (!difficulty) return "--difficulty: \"" + *o.zombieDifficulty + "\" is none of Easy, Normal, Hard, Extreme";
        o.zombieDifficultyIndex = static_cast<int>(*difficulty);
    }
    if (o.deathMatch())
        return CheckMap(o.mode, {Content::kDeathMatchMaps.begin(), Content::kDeathMatchMaps.end()}, map, defaultMap);
    if (o.zombies()) return CheckMap(o.mode, {Content::kZombieTownScene}, map, defaultMap);
    return "";
}

void ApplyMatchOptions(const MatchOptions& o) {
    if (o.zombies()) {
        ZombieSurvival::difficulty() =
            o.zombieDifficultyIndex >= 0 ? static_cast<Difficulty>(o.zombieDifficultyIndex) : Difficulty::Normal;
        return;
    }
    if (!o.deathMatch()) return;
    if (o.bots) {
        DeathMatch::BOTCount() = *o.bots;
        KeshNetworkManager::ServerEnableBOTLogic() = *o.bots != 0;
    }
    if (o.difficultyIndex >= 0) DeathMatch::BOTDifficulty() = o.difficultyIndex;
    // Like the lobby, the command line always sets a match length.
    DeathMatch::ServerTotalMatchTime() = o.matchMinutes.value_or(MatchOptions::DefaultMatchMinutes) * 60;
}

}  // namespace Korvane::App
