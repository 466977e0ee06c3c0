// The difficulty tables: the shipped data has four difficulties with boss rounds, a round past the table
// repeats its last row, an unknown difficulty takes the first table, and malformed data changes nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/modes/ZombieDifficultySettings.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

class ZombieDifficulty : public ::testing::Test {
protected:
    TestSupport::TestPeer peer;
    // Members are built in this order: the scope must be in place before SceneObject::Create,
    // which is given no peer and relies on the current one.
    Engine::PeerScope scope{peer};
    ZombieDifficultySettings* settings = Engine::SceneObject::Create("Mode")->AddComponent<ZombieDifficultySettings>();
};

TEST_F(ZombieDifficulty, TheShippedTablesHaveEveryDifficultyAndBosses) {
    ASSERT_TRUE(settings->LoadDefault());
    for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard, Difficulty::Extreme}) {
        const auto& table = settings->GetEachRoundsDifficulttySetting(d);
        // An unknown difficulty falls back to the first table, so only the table's own difficulty
        // shows that the wanted one is really there.
        EXPECT_EQ(table.difficulty, d);
        bool boss = false;
        for (const auto& row : table.difficultyEachRound) boss = boss || row.HaveBoss;
        EXPECT_TRUE(boss) << ToString(d);
    }
}

TEST_F(ZombieDifficulty, PastTheEndAndUnknownDifficulties) {
    std::string error;
    // Hard is listed first so that the fallback can be told from Easy, and its two rows hold
    // different values, so a repeated last row can be told from a repeated first.
    ASSERT_TRUE(settings->ReadJson(nlohmann::json::parse(R"({"DifficultySettings": [
        {"difficulty": "Hard", "difficultyEachRound": [{"MaxZombies": 3}, {"MaxZombies": 7, "HaveBoss": true}]},
        {"difficulty": "Easy", "difficultyEachRound": [{}]}]})"), error)) << error;
    const auto& hard = settings->GetEachRoundsDifficulttySetting(Difficulty::Hard);
    EXPECT_EQ(hard.GetDifficulttySetting(0).MaxZombies, 3);
    EXPECT_EQ(hard.GetDifficulttySetting(1).MaxZombies, 7);
    // Rounds count from 0, so rows 0 and 1 exist and round 40 gets row 1.
    EXPECT_EQ(hard.GetDifficulttySetting(40).MaxZombies, 7);
    EXPECT_TRUE(hard.GetDifficulttySetting(40).HaveBoss);
    // Extreme is missing: the first table stands in. Missing fields keep their defaults.
    EXPECT_EQ(&settings->GetEachRoundsDifficulttySetting(Difficulty::Extreme), &hard);
    const DifficulttySetting& easy = settings->GetEachRoundsDifficulttySetting(Difficulty::Easy).GetDifficulttySetting(0);
    EXPECT_EQ(easy.ZombieScore, 5);
    EXPECT_FLOAT_EQ(easy.BossDamage, 25);
}

TEST_F(ZombieDifficulty, MalformedTablesChangeNothing) {
    ASSERT_TRUE(settings->LoadDefault());
    const std::size_t before = settings->DifficultySettings.size();
    // Each text parses as JSON but breaks one rule: no tables, an unknown name, no rounds, a zero
    // interval, a string for a number.
    for (const char* bad : {R"({"DifficultySettings": []})", R"({"DifficultySettings": [{"difficulty": "Mild", "difficultyEachRound": [{}]}]})",
                            R"({"DifficultySettings": [{"difficulty": "Easy", "difficultyEachRound": []}]})",
                            R"({"DifficultySettings": [{"difficulty": "Easy", "difficultyEachRound": [{"ZombieSpawnInterval": 0}]}]})",
                            R"({"DifficultySettings": [{"difficulty": "Easy", "difficultyEachRound": [{"MaxZombies": "ten"}]}]})"}) {
        // Fresh for each text, so a message left by the previous one cannot pass the check.
        std::string error;
        EXPECT_FALSE(settings->ReadJson(nlohmann::json::parse(bad), error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(settings->DifficultySettings.size(), before) << bad;
    }
    EXPECT_EQ(DifficultyFromName("extreme"), Difficulty::Extreme);
    EXPECT_FALSE(DifficultyFromName("Nightmare"));
}

}  // namespace
}  // namespace Korvane
