#pragma once
// The end-of-match reward functions of the back-end: an estimate per mode, shown to the player, and a
// settlement per mode, which grants the reward. The service decides the amounts.
#include <functional>
#include <string>

namespace Korvane::Account {

class MatchRewards {
public:
    enum class AdsProvider : int { None = 0 };
    using MatchRewardEsitomateResult = std::function<void(double expEarned, double creditEarned)>;

    // Opens the match's ticket at the service; called when a match starts, as a settlement is only
    // granted against a ticket at least as old as the match. `opened` runs on the main thread once
    // the service has it; an error is only logged.
    static void OpenMatch(std::function<void()> opened = {});

    // The callback runs on the main thread when the service answers; never on an error.
    static void MatchRewardEstimation_DeathMatch(int matchTime, int botKills, int playerKills, int scores,
                                                 MatchRewardEsitomateResult resultCallback);
    static void MatchRewardEstimation_ZombieSurvival(int matchTime, int scores, MatchRewardEsitomateResult resultCallback);
    // On success the new level progress goes to AccountManager::UpdateLocalPlayeLevelProgress. `done` runs on
    // the main thread once the service has answered, with success or an error (a next match's ticket may
    // only be opened then: it would replace the one this settlement is checked against).
    static void MatchReward_DeathMatch(int matchTime, int botKills, int playerKills, int scores, bool isWatchedAds,
                                       const std::string& rewardAdsToken, AdsProvider reawrdAdsProvider,
                                       std::function<void()> done = {});
    static void MatchReward_ZombieSurvival(int matchTime, int scores, bool isWatchedAds,
                                           const std::string& rewardAdsToken, AdsProvider reawrdAdsProvider,
                                           std::function<void()> done = {});
};

}  // namespace Korvane::Account
