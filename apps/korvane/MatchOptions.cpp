/*
 * Takes the deathmatch settings from the command line to the running mode in three steps that
 * depend on their order. AddMatchOptions binds the flags, CheckMatchOptions runs after parsing to
 * refuse bad combinations, turn the difficulty name into an index and settle the map, and
 * ApplyMatchOptions writes the result into the mode's statics.
 */
#include "apps/korvane/MatchOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "game/content/NetworkScenes.h"
#include "game/modes/BOTDifficulty.h"
#include "game/modes/DeathMatch.h"
#include "game/net/KeshNetworkManager.h"

namespace Korvane::App {

void AddMatchOptions(CLI::App& cli, MatchOptions& o) {
    cli.add_option("--mode", o.mode, "Game mode: deathmatch (on the test map unless --map says otherwise)")
        ->check(CLI::IsMember({"deathmatch"}));
    cli.add_option("--bots", o.bots, "Bots in a deathmatch (0-31)")->check(CLI::Range(0, 31));
    cli.add_option("--bot-difficulty", o.botDifficulty, "Noob, Easy, Normal, Hard or SuperHard");
    cli.add_option("--match-minutes", o.matchMinutes, "Length of a deathmatch in minutes (1-120, default 10)")->check(CLI::Range(1, 120));
}

std::string CheckMatchOptions(MatchOptions& o, std::string& map, const std::string& defaultMap) {
    // Tests whether the options were given, not their values, so --bots 0 without a mode is
    // refused too.
    const bool settings = o.bots || o.botDifficulty || o.matchMinutes;
    if (settings && !o.deathMatch()) return "--bots, --bot-difficulty and --match-minutes need --mode deathmatch";
    if (o.botDifficulty) {
        BOTDifficulty level{};
        if (!ParseBOTDifficulty(*o.botDifficulty, level))
            return "--bot-difficulty: \"" + *o.botDifficulty + "\" is none of Noob, Easy, Normal, Hard, SuperHard";
        o.difficultyIndex = static_cast<int>(level);
    }
    if (!o.deathMatch()) return "";
    const auto& maps = Content::kDeathMatchMaps;
    const std::string chosen = map.empty() ? defaultMap : map;
    if (std::find(maps.begin(), maps.end(), chosen) == maps.end()) {
        // A map the player named is refused, but an unsuitable default is replaced by the first
        // deathmatch map. A suitable default leaves map empty.
        if (!map.empty()) return "--mode deathmatch: \"" + map + "\" is not a deathmatch map";
        map = maps.front();
    }
    return "";
}

void ApplyMatchOptions(const MatchOptions& o) {
    if (!o.deathMatch()) return;
    if (o.bots) {
        DeathMatch::BOTCount() = *o.bots;
        // --bots 0 switches the bot logic off; without --bots both statics keep their values.
        KeshNetworkManager::ServerEnableBOTLogic() = *o.bots != 0;
    }
    if (o.difficultyIndex >= 0) DeathMatch::BOTDifficulty() = o.difficultyIndex;
    // Like the lobby, the command line always sets a match length.
    DeathMatch::ServerTotalMatchTime() = o.matchMinutes.value_or(MatchOptions::DefaultMatchMinutes) * 60;
}

}  // namespace Korvane::App
