#pragma once
// The end-of-match reward panel: shows the service's estimate with a short animation of the level bar and
// the credits, and holds the settlement until the panel is disabled, when it is sent once.
//
// States: idle (needSettle false) → Initialize → pending (Settle set by the mode) → disabled → idle.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Event.h"
#include "game/account/MatchRewards.h"

namespace Korvane::Engine {
class Animation;
class SceneObject;
}
namespace Korvane::Engine::Ui {
class Image;
class Text;
}

namespace Korvane::Account {

class MatchRewardsPanel : public Engine::Component {
public:
    using settlementFunction =
        std::function<void(bool isWatchedAds, const std::string& rewardAdsToken, MatchRewards::AdsProvider reawrdAdsProvider)>;

    settlementFunction Settle;
    bool needSettle = false;
    Engine::Ref<Engine::SceneObject> Rewards;
    Engine::Ref<Engine::SceneObject> OfflinePromp;
    Engine::Ref<Engine::SceneObject> ExpAndLevelRoot;
    Engine::Ref<Engine::Animation> LevelAnim;
    Engine::Ref<Engine::Ui::Text> Level;
    Engine::Ref<Engine::Ui::Text> ExpAdded;
    Engine::Ref<Engine::Ui::Image> LevelProgress;  // fill 0..1
    float LevelProgressAnimTime = 0.7f;            // seconds
    Engine::Ref<Engine::SceneObject> CreditdRewardRoot;  // carries an Animation
    Engine::Ref<Engine::Ui::Text> CreditEarned;
    Engine::Ref<Engine::SceneObject> PassBoostReminder;
    int creditEarnedCache = 0;

    void Hide();
    void ShowOfflinePromp();
    void Initialize(double expEarned, double creditEarned);
    void Test_PlayUIAnimation(double expEarned, double creditEarned, double level, double currentLevelExp,
                              double nextLevelReqExp);

    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::Routine PlayUIAnimation(double expEarned, double creditEarned, double level, double currentLevelExp,
                                    double nextLevelReqExp);
    void ShowBoostedCredits();
    Engine::DelegateKey inventoryKey_;
    bool subscribed_ = false;
};

}  // namespace Korvane::Account
