/*
 * Asks the back-end's reward functions for an estimate or a settlement and passes on the result.
 * The per-mode methods only build the argument object; Estimate and Settle send it through the
 * current PlayerAccount's client and handle the reply later, on the main thread. An estimate gives
 * its two numbers to the caller, while a successful settlement hands the new level progress to
 * AccountManager. OpenMatch comes before the settlement, and the next OpenMatch only after that
 * settlement has been answered.
 */
#include "game/account/MatchRewards.h"

#include "engine/core/Log.h"
#include "game/account/AccountManager.h"
#include "game/account/PlayerAccount.h"

namespace Korvane::Account {

using Engine::Log;

namespace {

// A missing key, a value that is not a number or a result that is not an object gives 0:
// {"expEarned": 120} yields 120 for expEarned and 0 for creditEarned.
double NumberOr0(const Api::Json& j, const char* key) {
    auto it = j.is_object() ? j.find(key) : j.end();
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

// function is the name sent to the service; label only heads the log lines.
void Estimate(const char* function, const char* label, Api::Json argument,
              MatchRewards::MatchRewardEsitomateResult resultCallback) {
    // Covers just preparing and queueing the call; the callbacks run later, outside this try.
    try {
        Api::ExecuteFunctionRequest request{std::move(argument), false};
        std::string prefix = std::string(label) + ": ";
        PlayerAccount::Current().Backend().ExecuteFunction(
            function, request,
            [prefix, resultCallback](const Api::ExecuteFunctionResult& result) {
                Log::Info(prefix + result.FunctionResult.dump());
                double exp = NumberOr0(result.FunctionResult, "expEarned");
                double credits = NumberOr0(result.FunctionResult, "creditEarned");
                if (resultCallback) resultCallback(exp, credits);
            },
            [](const Api::ErrorReply& e) { Log::Error(e.Report()); });
    } catch (const std::exception& e) {
        Log::Error(std::string(label) + " failed: " + e.what());
    }
}

// Both reply callbacks hold a copy of done, since either may be the one that runs.
void Settle(const char* function, const char* label, Api::Json argument, std::function<void()> done) {
    try {
        Api::ExecuteFunctionRequest request{std::move(argument), false};
        std::string prefix = std::string(label) + " result: ";
        PlayerAccount::Current().Backend().ExecuteFunction(
            function, request,
            [prefix, done](const Api::ExecuteFunctionResult& reply) {
                // Runs done on each way out: after a refused result, after the progress update,
                // and also when reading the result throws. As a destructor does it, done comes
                // last and finds the progress already handed over. The reference is to the
                // lambda's own copy, which outlives this object.
                struct Finally {
                    const std::function<void()>& f;
                    ~Finally() {
                        if (f) f();
                    }
                } finally{done};
                const Api::Json& result = reply.FunctionResult;
                Log::Info(prefix + result.dump());
                // value() throws on anything but an object, so the type is tested first; a missing
                // isSuccess counts as false.
                bool isSuccess = result.is_object() && result.value("isSuccess", false);
                Log::Info(std::string("isSuccess: ") + (isSuccess ? "true" : "false"));
                if (!isSuccess) return;
                Log::Info("Message: " + result.value("messageValue", std::string()));
                Api::Json next = result.value("playerNewLevelProgress", Api::Json());
                Log::Info("New player Level Progress: " + next.dump());
                // Reached only when isSuccess is true, so a refused settlement leaves the local
                // progress alone.
                AccountManager::UpdateLocalPlayeLevelProgress(PlayerLevelProgress(next));
                Log::Info("Original player Level Progress: " +
                          result.value("playerOriginalLevelProgress", Api::Json()).dump());
            },
            [done](const Api::ErrorReply& e) {
                Log::Error(e.Report());
                if (done) done();
            });
    } catch (const std::exception& e) {
        Log::Error(std::string(label) + " failed: " + e.what());
    }
}

}  // namespace

// The ticket in the reply is not kept, and the settlement arguments built below do not carry one.
void MatchRewards::OpenMatch(std::function<void()> opened) {
    try {
        PlayerAccount::Current().Backend().OpenMatch(
            [opened = std::move(opened)](const Api::MatchTicketResult&) {
                if (opened) opened();
            },
            [](const Api::ErrorReply& e) { Log::Error(e.Report()); });
    } catch (const std::exception& e) {
        Log::Error(std::string("OpenMatch failed: ") + e.what());
    }
}

void MatchRewards::MatchRewardEstimation_DeathMatch(int matchTime, int botKills, int playerKills, int scores,
                                                    MatchRewardEsitomateResult resultCallback) {
    // Each entry is a pair that starts with a string, so the nested braces become a JSON object
    // and not an array.
    Estimate("MatchRewardEstimation_DeathMatch", "MatchRewardEstimation_DeathMatch",
             {{"matchTime", matchTime}, {"botKills", botKills}, {"playerKills", playerKills}, {"scores", scores}},
             std::move(resultCallback));
}

void MatchRewards::MatchRewardEstimation_ZombieSurvival(int matchTime, int scores,
                                                        MatchRewardEsitomateResult resultCallback) {
    // The first name becomes part of the requested route, the second appears only in the log, so
    // the two cannot be swapped or made equal freely.
    Estimate("MatchRewardEstimation_ZBSurvival", "MatchRewardEstimation_ZombieSurvival",
             {{"matchTime", matchTime}, {"scores", scores}}, std::move(resultCallback));
}

void MatchRewards::MatchReward_DeathMatch(int matchTime, int botKills, int playerKills, int scores, bool isWatchedAds,
                                          const std::string& rewardAdsToken, AdsProvider reawrdAdsProvider,
                                          std::function<void()> done) {
    // The keys reach the service exactly as spelled here, reawrdAdsProvider included, and the enum
    // travels as its number: None is 0.
    Settle("MatchReward_DeathMatch", "MatchReward_DeathMatch",
           {{"matchTime", matchTime},
            {"botKills", botKills},
            {"playerKills", playerKills},
            {"scores", scores},
            {"isWatchedAds", isWatchedAds},
            {"rewardAdsToken", rewardAdsToken},
            {"reawrdAdsProvider", static_cast<int>(reawrdAdsProvider)}},
           std::move(done));
}

void MatchRewards::MatchReward_ZombieSurvival(int matchTime, int scores, bool isWatchedAds,
                                              const std::string& rewardAdsToken, AdsProvider reawrdAdsProvider,
                                              std::function<void()> done) {
    // As in the estimate, the first name selects the service's function and differs from the log
    // label. This mode sends no kill counts.
    Settle("MatchReward_ZBSurvival", "MatchReward_ZombieSurvival",
           {{"matchTime", matchTime},
            {"scores", scores},
            {"isWatchedAds", isWatchedAds},
            {"rewardAdsToken", rewardAdsToken},
            {"reawrdAdsProvider", static_cast<int>(reawrdAdsProvider)}},
           std::move(done));
}

}  // namespace Korvane::Account
