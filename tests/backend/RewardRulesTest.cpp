// The level curve and the bounds on reward claims, from the shipped rules.
#include <gtest/gtest.h>

#include "TestBackend.h"

namespace Korvane::Backend::Testing {
namespace {

TEST(RewardRules, LevelCurve) {
    // The total is used up level by level: 249 less the first 100 leaves 149 of 150 in level 2,
    // and 100 + 150 + 225 = 475 reaches level 4. There 900 leaves 425, which is held at 338, and a
    // negative total counts as 0.
    LevelCurve curve{100, 1.5, 4};
    struct Case {
        std::int64_t total;
        double level, current, next;
    };
    // Levels need 100, 150, 225, then the last level keeps needing 338.
    const Case cases[] = {{0, 1, 0, 100},     {99, 1, 99, 100},   {100, 2, 0, 150},    {249, 2, 149, 150},
                          {250, 3, 0, 225},   {475, 4, 0, 338},   {900, 4, 338, 338},  {-5, 1, 0, 100}};
    for (const auto& c : cases) {
        auto p = curve.Of(c.total);
        EXPECT_EQ(p.level, c.level) << c.total;
        EXPECT_EQ(p.currentLevelExp, c.current) << c.total;
        EXPECT_EQ(p.nextLevelReqExp, c.next) << c.total;
    }
}

TEST(RewardRules, ClaimsAreClampedToWhatAMatchAllows) {
    ModeRewardRules m;
    m.MinMatchSeconds = 60;
    m.MaxMatchSeconds = 600;
    m.MaxKillsPerMinute = 2;
    m.MaxScoresPerMinute = 100;
    m.ExpPerMinute = 10;
    m.ExpPerKill = 5;
    m.ExpPerScore = 1;
    m.CreditsPerMinute = 1;
    m.CreditsPerKill = 2;
    m.MaxExp = 100000;
    m.MaxCredits = 40;
    struct Case {
        const char* what;
        MatchClaim claim;
        std::int64_t available;
        std::int64_t exp, credits;
    };
    // The honest claim is 5 minutes: 5 * 10 + 4 * 5 + 200 * 1 = 270 exp and 5 * 1 + 4 * 2 = 13
    // credits. At 2 kills a minute, 1000 kills count as 10. The time counted is the smallest of
    // claim, mode maximum and time available, so 600 claimed with 120 available pays 2 minutes.
    // The last case earns 10 + 40 = 50 credits and is cut to 40.
    const Case cases[] = {
        {"honest", {300, 4, 200}, 10000, 50 + 20 + 200, 5 + 8},
        {"too short", {59, 4, 200}, 10000, 0, 0},
        {"kills beyond the rate", {300, 1000, 0}, 10000, 50 + 50, 5 + 20},
        {"scores beyond the rate", {300, 0, 100000}, 10000, 50 + 500, 5},
        {"longer than the maximum", {100000, 0, 0}, 1000000, 100, 10},
        {"longer than time since the last one", {600, 0, 0}, 120, 20, 2},
        {"credit cap", {600, 20, 0}, 10000, 100 + 100, 40},
    };
    for (const auto& c : cases) {
        auto r = RewardRules::Compute(m, c.claim, c.available);
        EXPECT_EQ(r.Exp, c.exp) << c.what;
        EXPECT_EQ(r.Credits, c.credits) << c.what;
    }
}

TEST(RewardRules, ShippedRulesLoadAndBadOnesAreRefused) {
    RewardRules rules = AssetRewards();
    EXPECT_GT(rules.DeathMatch.MaxCredits, 0);
    EXPECT_GT(rules.ZBSurvival.MaxCredits, 0);
    // ZBSurvival is left out here. The two cases below name both modes, so a missing mode cannot
    // be what refuses them.
    EXPECT_THROW(RewardRules::FromJson({{"modes", {{"DeathMatch", nlohmann::json::object()}}}}), std::runtime_error);
    EXPECT_THROW(RewardRules::FromJson({{"levelCurve", {{"growth", 0.5}}},
                                        {"modes", {{"DeathMatch", nlohmann::json::object()}, {"ZBSurvival", nlohmann::json::object()}}}}),
                 std::runtime_error);
    EXPECT_THROW(RewardRules::FromJson({{"modes",
                                         {{"DeathMatch", {{"expPerKill", -1}}}, {"ZBSurvival", nlohmann::json::object()}}}}),
                 std::runtime_error);
}

}  // namespace
}  // namespace Korvane::Backend::Testing
