/*
 * Turns match claims into experience and credits, derives a level from total experience, and reads
 * the rules for both from JSON. A claim is bounded by time first, and the kills and scores that
 * count are then capped in proportion to that time. Rules read from JSON override the values a
 * rule object starts with and are range-checked before they are returned, which the arithmetic
 * depends on. Load adds the file path to the errors of FromJson.
 */
#include "backend/Rewards.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace Korvane::Backend {

nlohmann::json LevelProgressValue::ToJson() const {
    return {{"totalExp", totalExp}, {"level", level}, {"currentLevelExp", currentLevelExp}, {"nextLevelReqExp", nextLevelReqExp}};
}

// Pays for levels one at a time until the rest no longer covers the next. With FirstLevelExp 100,
// Growth 1.5 and a higher MaxLevel, a total of 260 pays 100 and 150, ending at level 3 with 10 of
// 225.
LevelProgressValue LevelCurve::Of(std::int64_t totalExp) const {
    LevelProgressValue p;
    p.totalExp = static_cast<double>(totalExp);
    // A negative total counts as zero for the level, though totalExp still reports it as given.
    double remaining = static_cast<double>(std::max<std::int64_t>(totalExp, 0));
    double required = static_cast<double>(FirstLevelExp);
    int level = 1;
    while (level < MaxLevel && remaining >= required) {
        remaining -= required;
        ++level;
        // Rounding happens at each level and feeds the next, so changing it would shift the later
        // thresholds and the levels derived from stored totals.
        required = std::round(required * Growth);
    }
    p.level = level;
    // At MaxLevel the loop stops with experience possibly left over; the cap then shows a full
    // level rather than more than the requirement.
    p.currentLevelExp = std::min(remaining, required);
    p.nextLevelReqExp = required;
    return p;
}

RewardAmounts RewardRules::Compute(const ModeRewardRules& rules, MatchClaim claim, std::int64_t secondsAvailable) {
    // std::clamp needs its lower bound not to exceed the upper, which ReadMode ensures by refusing
    // a negative minimum or a maximum below it.
    std::int64_t seconds = std::clamp<std::int64_t>(claim.MatchTime, 0, rules.MaxMatchSeconds);
    seconds = std::min(seconds, std::max<std::int64_t>(secondsAvailable, 0));
    // Tested after both cuts, so a long claimed match with too little time available also earns
    // nothing.
    if (seconds < rules.MinMatchSeconds) return {};
    double minutes = static_cast<double>(seconds) / 60.0;
    // At 2.5 kills a minute, 90 seconds allow floor(3.75) = 3 kills, however many are claimed.
    double kills = std::min(static_cast<double>(std::max<std::int64_t>(claim.Kills, 0)),
                            std::floor(rules.MaxKillsPerMinute * minutes));
    double scores = std::min(static_cast<double>(std::max<std::int64_t>(claim.Scores, 0)),
                             std::floor(rules.MaxScoresPerMinute * minutes));
    double exp = rules.ExpPerMinute * minutes + rules.ExpPerKill * kills + rules.ExpPerScore * scores;
    double credits = rules.CreditsPerMinute * minutes + rules.CreditsPerKill * kills + rules.CreditsPerScore * scores;
    // Fractions are dropped once, from the sum: 0.5 for time and 0.5 for a kill still make 1. The
    // per-match caps come last.
    return {std::min(static_cast<std::int64_t>(std::floor(exp)), rules.MaxExp),
            std::min(static_cast<std::int64_t>(std::floor(credits)), rules.MaxCredits)};
}

namespace {

// An absent key leaves out unchanged, so the starting value stands. A fractional number read into
// an integer field loses its fraction.
template <class T>
void Get(const nlohmann::json& j, const char* key, T& out, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_number()) throw std::runtime_error(where + "." + key + " must be a number");
    out = it->get<T>();
}

ModeRewardRules ReadMode(const nlohmann::json& j, const std::string& where) {
    if (!j.is_object()) throw std::runtime_error(where + " must be an object");
    ModeRewardRules m;
    Get(j, "minMatchSeconds", m.MinMatchSeconds, where);
    Get(j, "maxMatchSeconds", m.MaxMatchSeconds, where);
    Get(j, "maxKillsPerMinute", m.MaxKillsPerMinute, where);
    Get(j, "maxScoresPerMinute", m.MaxScoresPerMinute, where);
    Get(j, "expPerMinute", m.ExpPerMinute, where);
    Get(j, "expPerKill", m.ExpPerKill, where);
    Get(j, "expPerScore", m.ExpPerScore, where);
    Get(j, "creditsPerMinute", m.CreditsPerMinute, where);
    Get(j, "creditsPerKill", m.CreditsPerKill, where);
    Get(j, "creditsPerScore", m.CreditsPerScore, where);
    Get(j, "maxExp", m.MaxExp, where);
    Get(j, "maxCredits", m.MaxCredits, where);
    for (double v : {m.MaxKillsPerMinute, m.MaxScoresPerMinute, m.ExpPerMinute, m.ExpPerKill, m.ExpPerScore,
                     m.CreditsPerMinute, m.CreditsPerKill, m.CreditsPerScore}) {
        // Written as a negation because NaN fails every ordered comparison, so v < 0 would let it
        // through.
        if (!(v >= 0) || !std::isfinite(v)) throw std::runtime_error(where + ": rates must be finite and >= 0");
    }
    if (m.MinMatchSeconds < 0 || m.MaxMatchSeconds < m.MinMatchSeconds || m.MaxExp < 0 || m.MaxCredits < 0) {
        throw std::runtime_error(where + ": limits out of range");
    }
    return m;
}

}  // namespace

RewardRules RewardRules::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::runtime_error("rewards: must be an object");
    RewardRules r;
    if (auto c = j.find("levelCurve"); c != j.end()) {
        Get(*c, "firstLevelExp", r.Curve.FirstLevelExp, "levelCurve");
        Get(*c, "growth", r.Curve.Growth, "levelCurve");
        Get(*c, "maxLevel", r.Curve.MaxLevel, "levelCurve");
    }
    // A growth of at least 1 keeps thresholds from shrinking, and the level limit holds the loop
    // in LevelCurve::Of to 999 steps. The check sits outside the block above, so starting values
    // are tested too.
    if (r.Curve.FirstLevelExp <= 0 || !(r.Curve.Growth >= 1) || r.Curve.Growth > 10 || r.Curve.MaxLevel < 1 ||
        r.Curve.MaxLevel > 1000) {
        throw std::runtime_error("levelCurve: out of range");
    }
    if (auto s = j.find("settlement"); s != j.end()) {
        Get(*s, "windowSeconds", r.SettlementWindowSeconds, "settlement");
        Get(*s, "maxPerWindow", r.MaxSettlementsPerWindow, "settlement");
        Get(*s, "dailyExpCap", r.DailyExpCap, "settlement");
        Get(*s, "dailyCreditCap", r.DailyCreditCap, "settlement");
    }
    if (r.SettlementWindowSeconds <= 0 || r.MaxSettlementsPerWindow <= 0 || r.DailyExpCap < 0 || r.DailyCreditCap < 0) {
        throw std::runtime_error("settlement: out of range");
    }
    auto modes = j.find("modes");
    if (modes == j.end() || !modes->is_object()) throw std::runtime_error("rewards: modes is required");
    // Both modes must be present; other entries under modes are ignored.
    if (!modes->contains("DeathMatch") || !modes->contains("ZBSurvival")) {
        throw std::runtime_error("rewards: modes needs DeathMatch and ZBSurvival");
    }
    r.DeathMatch = ReadMode(modes->at("DeathMatch"), "modes.DeathMatch");
    r.ZBSurvival = ReadMode(modes->at("ZBSurvival"), "modes.ZBSurvival");
    return r;
}

RewardRules RewardRules::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Parsing without exceptions lets a syntax error be reported with the path.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error(path + " is not valid JSON");
    try {
        return FromJson(j);
    } catch (const std::exception& e) {
        // Rethrown so that a message such as "levelCurve: out of range" also names the file it
        // came from.
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace Korvane::Backend
