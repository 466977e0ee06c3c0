#pragma once
// Usage events reported to our own back-end (POST /v1/events): the store's item list was opened, credits
// were spent on an item, a scene was loaded. Events wait in a bounded queue, kept in the data folder so
// they survive a closed game or a lost connection, and go out in batches from the frame loop without ever
// waiting for an answer. Until InitializeAnalyticsManager has run, events are dropped.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "backend/api/Api.h"
#include "engine/core/Component.h"

namespace Korvane::Account {

class AnalyticsManager : public Engine::Component {
public:
    static constexpr const char* ViewItemListEvent = "view_item_list";
    static constexpr const char* SpendVirtualCurrencyEvent = "spend_virtual_currency";
    static constexpr const char* LoadSceneEvent = "scene_loaded";
    static constexpr std::size_t MaxQueued = 500;   // the oldest event gives way beyond it
    static constexpr std::size_t MaxBatch = 50;     // events a request carries (the service's limit)
    static constexpr float FlushInterval = 10;      // seconds of real time between batches
    static constexpr float RetryInterval = 60;      // seconds after a refused or unanswered batch

    // The peer's analytics state: the readiness flags and the queue of events not yet sent.
    struct State {
        bool IsAnalyticsReadyToUse = false;
        bool FirstTimeLanched = true;
        std::deque<Backend::Api::AnalyticsEvent> queue;
        std::filesystem::path queueFile;  // empty: the queue is not kept on disk
        bool inFlight = false;
        bool dirty = false;
        double nextFlushAt = 0;  // unscaled seconds of the peer
        // Unix seconds for the events' Time; the system clock when empty.
        std::function<std::int64_t()> Clock;
    };
    static State& Current();

    // Once per process: reads the queue kept from earlier runs and starts accepting events.
    static void InitializeAnalyticsManager();
    static void LogEvent_ViewItemList();
    static void LogEvent_SpendVirtualCurrency(const std::string& itemName, std::int64_t value);
    static void LogEvent_LoadScene(const std::string& sceneName);

    // Where the queue is kept: beside the key-value store's file.
    static std::filesystem::path QueueFileFor(const std::filesystem::path& prefsFile);

    void Update() override;
    void OnDestroy() override;

private:
    static void Enqueue(Backend::Api::AnalyticsEvent event);
    static void Flush();
    static void Persist();
};

// Reports the scene it sits in when it starts.
class AnalyticsLogSceneName : public Engine::Component {
public:
    void Start() override;
};

}  // namespace Korvane::Account
