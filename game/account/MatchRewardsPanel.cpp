/*
 * Drives the reward panel from the moment a match's estimate arrives until the panel is disabled.
 * Initialize marks a settlement as pending and starts a routine that fills the level bar over
 * several frames and then reveals the credits. While the settlement is pending, inventory updates
 * redraw the credit line from the cached amount. OnDisable is the one place here that calls
 * Settle, so the mode has to set that function before the panel goes away.
 */
#include "game/account/MatchRewardsPanel.h"

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/account/AccountManager.h"
#include "game/account/Guid.h"

namespace Korvane::Account {

using namespace Engine;

namespace {
// Rounded to nearest, halves to even (the default floating-point rounding mode).
long long RoundHalfEven(double v) { return std::llrint(v); }

void Show(SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

// Leaves needSettle alone: a pending settlement survives hiding and is still sent by OnDisable.
void MatchRewardsPanel::Hide() {
    Show(Rewards.get(), false);
    Show(OfflinePromp.get(), false);
}

void MatchRewardsPanel::ShowOfflinePromp() {
    Show(Rewards.get(), false);
    Show(OfflinePromp.get(), true);
}

void MatchRewardsPanel::Initialize(double expEarned, double creditEarned) {
    Show(Rewards.get(), true);
    Show(OfflinePromp.get(), false);
    needSettle = true;
    // Cleared so that an inventory update arriving before the routine reaches the credits cannot
    // show the previous match's amount.
    creditEarnedCache = 0;
    const PlayerLevelProgress progress = AccountManager::LevelProgress();
    StartRoutine(PlayUIAnimation(expEarned, creditEarned, progress.level, progress.currentLevelExp, progress.nextLevelReqExp));
}

// Plays the animation with given numbers and leaves needSettle as it is, so this call by itself
// causes no settlement.
void MatchRewardsPanel::Test_PlayUIAnimation(double expEarned, double creditEarned, double level, double currentLevelExp,
                                             double nextLevelReqExp) {
    StartRoutine(PlayUIAnimation(expEarned, creditEarned, level, currentLevelExp, nextLevelReqExp));
}

Routine MatchRewardsPanel::PlayUIAnimation(double expEarned, double creditEarned, double level, double currentLevelExp,
                                           double nextLevelReqExp) {
    Show(ExpAndLevelRoot.get(), true);
    Show(CreditdRewardRoot.get(), false);
    // Keeps the divisions below from producing infinity or NaN when no requirement is given.
    if (nextLevelReqExp == 0) nextLevelReqExp = 1;
    if (LevelAnim) LevelAnim->Play();
    if (LevelProgress) LevelProgress->SetFillAmount(static_cast<float>(currentLevelExp / nextLevelReqExp));
    if (Level) Level->SetText("LV " + std::to_string(RoundHalfEven(level)));
    if (ExpAdded) ExpAdded->SetText("+ " + std::to_string(RoundHalfEven(expEarned)) + " exp");
    co_await Wait::Seconds(0.5f);

    const double target = currentLevelExp + expEarned;
    double shown = currentLevelExp;
    const float start = Time::time();
    // Each frame adds its share of the gain. With 200 exp, 140 earned and 0.7 s, the rate is 200
    // exp per second, so a 0.1 s frame adds 20; against a requirement of 1000 the bar runs from
    // 0.2 to about 0.34. A duration of 0 skips the loop and with it the division.
    while (Time::time() < start + LevelProgressAnimTime) {
        co_await Wait::Frames(1);
        shown += (target - currentLevelExp) / LevelProgressAnimTime * Time::deltaTime();
        if (LevelProgress) LevelProgress->SetFillAmount(static_cast<float>(shown / nextLevelReqExp));
    }
    co_await Wait::Seconds(0.3f);

    creditEarnedCache = static_cast<int>(RoundHalfEven(creditEarned));
    if (CreditEarned) CreditEarned->SetText("+ " + std::to_string(creditEarnedCache));
    Show(CreditdRewardRoot.get(), true);
    if (CreditdRewardRoot)
        if (auto* anim = CreditdRewardRoot->GetComponent<Animation>()) anim->Play();
    ShowBoostedCredits();
}

void MatchRewardsPanel::ShowBoostedCredits() {
    if (CreditEarned)
        CreditEarned->SetText(std::to_string(creditEarnedCache) + " x 3 = " + std::to_string(3 * creditEarnedCache));
    Show(PassBoostReminder.get(), true);
}

void MatchRewardsPanel::OnEnable() {
    if (subscribed_) return;
    // The handler captures a bare this, so the key must be kept for OnDisable to remove it before
    // the panel dies.
    inventoryKey_ = AccountManager::PlayerInventorySyncHandler().EventHandlers.Add(
        [this](const std::vector<ItemInstance>&) {
            if (needSettle) ShowBoostedCredits();
        });
    subscribed_ = true;
}

void MatchRewardsPanel::OnDisable() {
    Log::Info("MatchRewardsPanel.OnDisable()");
    if (needSettle) {
        // Cleared before the call, so that a Settle which leads back into OnDisable cannot send
        // twice.
        needSettle = false;
        if (Settle) Settle(false, NewGuidString(), MatchRewards::AdsProvider::None);
        Settle = [](bool, const std::string&, MatchRewards::AdsProvider) {};
    }
    if (subscribed_) {
        AccountManager::PlayerInventorySyncHandler().EventHandlers.Remove(inventoryKey_);
        subscribed_ = false;
    }
}

}  // namespace Korvane::Account
