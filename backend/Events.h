#pragma once
// Analytics events: the checks a batch from POST /v1/events passes before it is stored, and the
// per-day report of `korvane-backend admin events`.
#include <cstdint>
#include <ostream>
#include <string>

#include "backend/api/Api.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

struct EventLimits {
    std::size_t MaxBatch = 50;           // events in one request
    std::size_t MaxNameLength = 40;      // event and parameter names: lowercase letters, digits, '_'
    std::size_t MaxParameters = 10;      // per event
    std::size_t MaxValueLength = 100;    // bytes of a string parameter
    std::int64_t MaxAgeSeconds = 30 * 86400;  // an event queued offline longer than this is refused
    std::int64_t MaxAheadSeconds = 600;       // device clocks ahead of ours by more than this are refused
    std::int64_t WindowSeconds = 3600;        // per account: at most MaxPerWindow events stored…
    std::int64_t MaxPerWindow = 600;          // …over this trailing window
};

// Checks a request body and turns it into rows; throws Api::FormatError with the reason.
EventBatchRow ReadEventBatch(const std::string& body, const std::string& accountId, const std::string& sessionKey,
                             std::int64_t now, const EventLimits& limits);

// "2026-01-01T12:00:00Z" (fractions of a second and a "+00:00" zone are accepted) to Unix seconds.
std::optional<std::int64_t> ParseIsoTime(const std::string& text);

// One line per day and event name: "2026-12-24  scene_loaded  3".
void PrintEventCounts(Storage& storage, std::ostream& out);

}  // namespace Korvane::Backend
