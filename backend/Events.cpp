/*
 * Turns the raw body of an analytics request into a batch of rows for storage, and prints the
 * stored counts by day. Reading is all or nothing: events are checked one after another and the
 * first violation throws, so no partial batch is returned. Client times become Unix seconds and
 * must lie within a band around the time the caller passes in. The window limits are not applied
 * here; they travel inside the batch.
 */
#include "backend/Events.h"

#include <ctime>

namespace Korvane::Backend {

namespace {

using Api::FormatError;

// Event names are snake case; parameter names keep the client's camel case ("sceneName").
bool IsName(const std::string& s, std::size_t maxLength, bool upperCase) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s) {
        // Explicit ranges keep the result independent of the locale and refuse the bytes of
        // multi-byte UTF-8 characters, so the size limit counts characters as well as bytes.
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (upperCase && c >= 'A' && c <= 'Z');
        if (!ok) return false;
    }
    return true;
}

// Reads exactly count digits at a fixed offset, so "2026-03" at 5 with count 2 gives 3. The value
// in out is meaningful only when the result is true.
bool Digits(const std::string& s, std::size_t at, std::size_t count, int& out) {
    if (at + count > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Takes days since 1970-01-01 in UTC, so 1 prints as 1970-01-02.
std::string Day(std::int64_t day) {
    std::time_t t = static_cast<std::time_t>(day * 86400);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

}  // namespace

std::optional<std::int64_t> ParseIsoTime(const std::string& s) {
    int year, month, day, hour, minute, second;
    // The size test must come before the separators are indexed: once it passes, positions up to
    // 18 exist. The remaining checks stop at the first mismatch.
    if (!Digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, month) || s[7] != '-' ||
        !Digits(s, 8, 2, day) || s[10] != 'T' || !Digits(s, 11, 2, hour) || s[13] != ':' ||
        !Digits(s, 14, 2, minute) || s[16] != ':' || !Digits(s, 17, 2, second)) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds. Days are only held to 31 here; the length of the
    // month is tested after conversion.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::size_t at = 19;
    if (at < s.size() && s[at] == '.') {
        ++at;
        std::size_t start = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        // A dot needs one to nine digits after it. The fraction is then dropped, so 12:00:00.999Z
        // counts as 12:00:00.
        if (at == start || at - start > 9) return std::nullopt;
    }
    std::string zone = s.substr(at);
    if (zone != "Z" && zone != "+00:00") return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm normalises impossible dates instead of failing: 30 February 2026 becomes 2 March, and
    // the day read back is 2 rather than 30.
    std::time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    // A leap second at 23:59:60 rolls into the next day, which is why second 60 is exempt from the
    // comparison.
    if (back.tm_mday != day && second != 60) return std::nullopt;  // 31 February and the like
    return static_cast<std::int64_t>(t);
}

EventBatchRow ReadEventBatch(const std::string& body, const std::string& accountId, const std::string& sessionKey,
                             std::int64_t now, const EventLimits& limits) {
    auto request = Api::Parse<Api::EventsRequest>(body);
    if (request.Events.empty()) throw FormatError("Events must hold at least one event");
    if (request.Events.size() > limits.MaxBatch) {
        throw FormatError("Events may hold at most " + std::to_string(limits.MaxBatch) + " events");
    }
    EventBatchRow batch{accountId, sessionKey, {}, now, limits.WindowSeconds, limits.MaxPerWindow};
    for (const auto& e : request.Events) {
        if (!IsName(e.Name, limits.MaxNameLength, false)) {
            throw FormatError("Name must be 1-" + std::to_string(limits.MaxNameLength) +
                              " lowercase letters, digits or '_'");
        }
        if (e.Parameters.size() > limits.MaxParameters) {
            throw FormatError("an event may carry at most " + std::to_string(limits.MaxParameters) + " Parameters");
        }
        // Starting from an explicit object makes an event without parameters dump as "{}" instead
        // of "null".
        Api::Json parameters = Api::Json::object();
        for (const auto& [key, value] : e.Parameters) {
            if (!IsName(key, limits.MaxNameLength, true)) {
                throw FormatError("a parameter name must be 1-" + std::to_string(limits.MaxNameLength) +
                                  " letters, digits or '_'");
            }
            // String length is measured in bytes, not characters. Fractions, booleans, null and
            // nested values end in the error below.
            if (value.is_string()) {
                if (value.get<std::string>().size() > limits.MaxValueLength) {
                    throw FormatError("parameter " + key + " is longer than " + std::to_string(limits.MaxValueLength) +
                                      " bytes");
                }
            } else if (!value.is_number_integer()) {
                throw FormatError("parameter " + key + " must be a string or an integer");
            }
            parameters[key] = value;
        }
        // An event without a Time is stamped with the time of the request.
        std::int64_t time = now;
        if (e.Time) {
            auto parsed = ParseIsoTime(*e.Time);
            if (!parsed) throw FormatError("Time must be ISO 8601 in UTC, like 2026-01-01T12:00:00Z");
            // Both ends are inclusive: with MaxAheadSeconds at 600, an event 600 seconds ahead
            // passes and one 601 ahead fails the whole batch.
            if (*parsed < now - limits.MaxAgeSeconds || *parsed > now + limits.MaxAheadSeconds) {
                throw FormatError("Time is too far from the service's clock");
            }
            time = *parsed;
        }
        batch.Events.push_back({e.Name, parameters.dump(), time});
    }
    return batch;
}

void PrintEventCounts(Storage& storage, std::ostream& out) {
    auto counts = storage.CountEvents();
    if (counts.empty()) {
        out << "no events\n";
        return;
    }
    // Five is the length of the heading "event". Starting there keeps the unsigned subtraction
    // width - 5 from wrapping when the names are shorter.
    std::size_t width = 5;
    for (const auto& c : counts) width = std::max(width, c.Name.size());
    // The day heading is padded to twelve columns, matching a ten-character date and two blanks.
    out << "day         " << "event" << std::string(width - 5, ' ') << "  count\n";
    for (const auto& c : counts) {
        out << Day(c.Day) << "  " << c.Name << std::string(width - c.Name.size(), ' ') << "  " << c.Count << "\n";
    }
}

}  // namespace Korvane::Backend
