/*
 * Queues analytics events, sends them to the back-end in batches and keeps unsent ones in a file
 * between runs. The LogEvent methods go through Enqueue, which ignores events until
 * InitializeAnalyticsManager has loaded the kept queue. Update then flushes at intervals and saves
 * the queue. Everything works on the peer's shared State, so reply handlers look it up again
 * instead of holding on to a component.
 */
#include "game/account/AnalyticsManager.h"

#include <chrono>
#include <ctime>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Scene.h"
#include "game/account/PlayerAccount.h"

namespace Korvane::Account {

namespace Api = Backend::Api;
using Engine::Log;

namespace {

std::int64_t Now(const AnalyticsManager::State& s) {
    if (s.Clock) return s.Clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Formats in UTC, which the literal Z promises: 0 gives 1970-01-01T00:00:00Z.
std::string IsoTime(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

AnalyticsManager::State& AnalyticsManager::Current() { return Engine::Peer::Current().Statics<State>(); }

// With no preferences file the path is empty, which turns off both loading and saving.
std::filesystem::path AnalyticsManager::QueueFileFor(const std::filesystem::path& prefsFile) {
    if (prefsFile.empty()) return {};
    return prefsFile.parent_path() / "analytics_queue.json";
}

void AnalyticsManager::InitializeAnalyticsManager() {
    Log::Info("AnalyticsManager.InitializeAnalyticsManager(), initializing");
    State& s = Current();
    // Runs once per State; loading again would append the file's events a second time.
    if (!s.FirstTimeLanched) return;
    s.FirstTimeLanched = false;
    s.queueFile = QueueFileFor(Engine::Peer::Current().Prefs().file());
    if (!s.queueFile.empty() && std::filesystem::exists(s.queueFile)) {
        std::ifstream in(s.queueFile);
        // Parsing without exceptions yields a discarded value, rethrown below as FormatError so
        // that bad JSON and a wrong shape share one handler.
        auto j = Api::Json::parse(in, nullptr, false);
        try {
            if (j.is_discarded()) throw Api::FormatError("not JSON");
            Api::EventsRequest kept;
            Api::FromJson(j, kept);
            for (auto& e : kept.Events) s.queue.push_back(std::move(e));
            while (s.queue.size() > MaxQueued) s.queue.pop_front();
        } catch (const Api::FormatError& e) {
            Log::Error(std::string("AnalyticsManager: the kept event queue is unreadable and is dropped: ") + e.what());
            // Marks the queue as changed so that the next Persist overwrites the unreadable file.
            s.dirty = true;
        }
    }
    s.IsAnalyticsReadyToUse = true;
    Log::Info("AnalyticsManager: analytics is ready, " + std::to_string(s.queue.size()) + " events kept");
}

void AnalyticsManager::Enqueue(Api::AnalyticsEvent event) {
    State& s = Current();
    if (!s.IsAnalyticsReadyToUse) return;
    // Stamped when queued, so an event sent much later still carries the time it happened.
    event.Time = IsoTime(Now(s));
    s.queue.push_back(std::move(event));
    // When the queue is full the oldest event gives way to the newest.
    if (s.queue.size() > MaxQueued) s.queue.pop_front();
    s.dirty = true;
}

void AnalyticsManager::LogEvent_ViewItemList() { Enqueue({ViewItemListEvent, {}, {}}); }

void AnalyticsManager::LogEvent_SpendVirtualCurrency(const std::string& itemName, std::int64_t value) {
    Enqueue({SpendVirtualCurrencyEvent,
             {{"item_name", itemName}, {"value", value}, {"virtual_currency_name", "CD"}},
             {}});
}

void AnalyticsManager::LogEvent_LoadScene(const std::string& sceneName) {
    Enqueue({LoadSceneEvent, {{"sceneName", sceneName}}, {}});
}

void AnalyticsManager::Update() {
    State& s = Current();
    const double now = Engine::Peer::Current().time().unscaledTime;
    // Only one batch is out at a time, since the reply removes events by count from the front and
    // a second batch would copy the same ones.
    if (s.inFlight || s.queue.empty() || now < s.nextFlushAt) return;
    // Set before Flush, so attempts without a session are spaced out too, and a failed reply can
    // later replace it with the retry delay.
    s.nextFlushAt = now + FlushInterval;
    Flush();
    Persist();
}

void AnalyticsManager::Flush() {
    State& s = Current();
    auto& account = PlayerAccount::Current();
    if (!account.Backend().HasSession()) return;  // events wait for a sign-in
    Api::EventsRequest batch;
    // Events are copied, not moved: they stay queued, and so in the saved file, until a reply
    // settles them. If the program ends before that, they are sent again next time.
    for (std::size_t i = 0; i < s.queue.size() && i < MaxBatch; ++i) batch.Events.push_back(s.queue[i]);
    const std::size_t sent = batch.Events.size();
    s.inFlight = true;
    // Replies arrive on the main thread of this peer; the state outlives the request with the peer.
    account.Backend().PostEvents(
        batch,
        [sent](const Api::EventsResult&) {
            State& st = Current();
            st.inFlight = false;
            for (std::size_t i = 0; i < sent && !st.queue.empty(); ++i) st.queue.pop_front();
            st.dirty = true;
            Persist();
        },
        [sent](const Api::ErrorReply& e) {
            State& st = Current();
            st.inFlight = false;
            if (e.code == static_cast<int>(Api::ErrorCode::InvalidParams)) {
                // The service will never take this batch: keeping it would block every later one.
                Log::Error("AnalyticsManager: events refused and dropped: " + e.Report());
                for (std::size_t i = 0; i < sent && !st.queue.empty(); ++i) st.queue.pop_front();
                st.dirty = true;
                Persist();
                return;
            }
            Log::Warning("AnalyticsManager: events kept for later: " + e.Report());
            st.nextFlushAt = Engine::Peer::Current().time().unscaledTime + RetryInterval;
        });
}

void AnalyticsManager::Persist() {
    State& s = Current();
    // The dirty flag avoids rewriting an unchanged file at every flush.
    if (!s.dirty || s.queueFile.empty()) return;
    s.dirty = false;
    Api::EventsRequest kept;
    kept.Events.assign(s.queue.begin(), s.queue.end());
    // Written beside the real file and then renamed over it, so an interrupted write leaves the
    // previous queue intact.
    const auto temporary = s.queueFile.string() + ".tmp";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << Api::ToJson(kept).dump();
        if (!out) {
            Log::Warning("AnalyticsManager: cannot write " + temporary);
            return;
        }
    }
    std::error_code ec;
    // The error_code form reports failure without throwing.
    std::filesystem::rename(temporary, s.queueFile, ec);
    if (ec) Log::Warning("AnalyticsManager: cannot keep the event queue: " + ec.message());
}

// Saves what was queued or removed since the last Update that reached Persist.
void AnalyticsManager::OnDestroy() { Persist(); }

void AnalyticsLogSceneName::Start() {
    AnalyticsManager::LogEvent_LoadScene(Engine::Peer::Current().Scenes().activeSceneName());
}

}  // namespace Korvane::Account
