// The end-of-match reward panel: its animation's texts and bar, and one settlement per estimate.
#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Widgets.h"
#include "game/account/MatchRewardsPanel.h"

namespace Korvane::Account {
namespace {

using namespace Engine;

// Builds the panel by hand, with plain UI objects in place of a loaded layout. The peer is
// declared before the scope because the scope is constructed from it and must be destroyed first.
struct PanelFixture : testing::Test {
    Peer peer{PeerOptions{"panel"}};
    PeerScope scope{peer};
    MatchRewardsPanel* panel = nullptr;

    void SetUp() override {
        Ui::Canvas* canvas = Ui::CreateCanvas("Board");
        auto* root = canvas->sceneObject().GetComponent<Ui::RectTransform>();
        panel = root->sceneObject().AddComponent<MatchRewardsPanel>();
        // Makes an empty UI object under the canvas root and returns its scene object, which is
        // what the panel's show-and-hide fields hold.
        auto child = [&](const char* name) { return &Ui::CreateUiObject(name, root)->sceneObject(); };
        panel->Rewards = child("Rewards");
        panel->OfflinePromp = child("Offline");
        panel->ExpAndLevelRoot = child("Level");
        panel->CreditdRewardRoot = child("Credits");
        panel->PassBoostReminder = child("Boost");
        panel->Level = Ui::CreateText(root, "");
        panel->ExpAdded = Ui::CreateText(root, "");
        panel->CreditEarned = Ui::CreateText(root, "");
        panel->LevelProgress = Ui::CreateImage(root, "Bar", {100, 10});
        peer.RunFrame(1.f / 60);
    }
};

// The arguments of the test entry are experience gained, credits, level, experience already in the
// level, and experience the level needs. The checks follow the animation in time: bar at its
// start, bar filled, credits shown.
TEST_F(PanelFixture, TheAnimationFillsTheBarAndShowsRoundedCreditsTimesThree) {
    struct Case {
        double credits;
        const char* first;
        const char* boosted;
    };
    // Rounding comes before the multiplication: 2.5 rounds to 2 and gives 6, while 3.5 rounds to 4
    // and gives 12. Multiplying first would give 7.5 and 10.5.
    for (const Case& c : {Case{2.5, "+ 2", "2 x 3 = 6"}, Case{3.5, "+ 4", "4 x 3 = 12"}}) {
        panel->Test_PlayUIAnimation(40.5, c.credits, 6.5, 50, 200);
        peer.RunFrame(1.f / 60);
        EXPECT_EQ(panel->Level->text(), "LV 6") << "halves to even";
        EXPECT_EQ(panel->ExpAdded->text(), "+ 40 exp");
        // After a single frame the bar still shows the starting share, 50 / 200 = 0.25.
        EXPECT_FLOAT_EQ(panel->LevelProgress->fillAmount(), 0.25f);
        // The first case leaves the credits visible, so in the second case this also checks that a
        // new animation hides them again.
        EXPECT_FALSE(panel->CreditdRewardRoot->activeSelf());
        peer.RunFor(1.3f);
        // The gained experience is added unrounded: 90.5 / 200 = 0.4525, although the text shows
        // 40.
        EXPECT_NEAR(panel->LevelProgress->fillAmount(), (50 + 40.5) / 200, 0.01);
        EXPECT_FALSE(panel->needSettle) << "the test entry creates nothing to settle";
        peer.RunFor(0.4f);
        EXPECT_TRUE(panel->CreditdRewardRoot->activeSelf());
        EXPECT_EQ(panel->CreditEarned->text(), c.boosted);
        // Skipping the two characters "+ " leaves the number. The cache keeps the rounded credits
        // before the tripling.
        EXPECT_EQ(panel->creditEarnedCache, std::stoi(c.first + 2));
        EXPECT_TRUE(panel->PassBoostReminder->activeSelf());
    }
}

TEST_F(PanelFixture, ANextLevelOfZeroDividesByOne) {
    // With a divisor of 1 the bar starts at 0.5 and ends at 0.5 + 0.25 = 0.75, instead of dividing
    // by zero.
    panel->Test_PlayUIAnimation(0.25, 1, 1, 0.5, 0);
    peer.RunFrame(1.f / 60);
    EXPECT_FLOAT_EQ(panel->LevelProgress->fillAmount(), 0.5f);
    peer.RunFor(2);
    EXPECT_FLOAT_EQ(panel->LevelProgress->fillAmount(), 0.75f);
}

// Initialize prepares one settlement, and deactivating the panel's object sends it. The callback
// counts the calls and keeps the token so both can be checked afterwards.
TEST_F(PanelFixture, OneSettlementPerEstimateAndOnlyOnceThePanelGoesAway) {
    int settled = 0;
    std::string token;
    panel->Initialize(100, 20);
    panel->Settle = [&](bool watched, const std::string& t, MatchRewards::AdsProvider provider) {
        ++settled;
        token = t;
        EXPECT_FALSE(watched);
        EXPECT_EQ(provider, MatchRewards::AdsProvider::None);
    };
    EXPECT_TRUE(panel->Rewards->activeSelf());
    EXPECT_FALSE(panel->OfflinePromp->activeSelf());
    panel->Hide();
    EXPECT_EQ(settled, 0) << "hiding alone settles nothing";
    // The first deactivation settles the estimate. The second finds nothing left to settle, so the
    // count stays at 1.
    for (int i = 0; i < 2; ++i) {
        panel->sceneObject().SetActive(false);
        panel->sceneObject().SetActive(true);
    }
    EXPECT_EQ(settled, 1);
    // A GUID in text form has 32 hex digits and 4 hyphens, 36 characters.
    EXPECT_EQ(token.size(), 36u);
    panel->ShowOfflinePromp();
    EXPECT_TRUE(panel->OfflinePromp->activeSelf());
    EXPECT_FALSE(panel->Rewards->activeSelf());
}

}  // namespace
}  // namespace Korvane::Account
