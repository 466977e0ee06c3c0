/*
 * Checks the numeric settings one after another against fixed bounds and throws at the first one
 * outside them, so the order of the calls decides which setting is named. The helpers put the
 * setting's name and its bounds into the message. A rate limit is checked as a pair of burst and
 * refill rate.
 */
#include "backend/ServerConfig.h"

#include <cmath>
#include <stdexcept>

namespace Korvane::Backend {

namespace {

// All three values must have the same type, which is why callers write std::int64_t{60} or
// std::size_t{1024} instead of plain numbers. Both bounds are allowed values.
template <class T>
void Range(const char* name, T value, T low, T high) {
    bool ok = value >= low && value <= high;  // false for NaN
    if constexpr (std::is_floating_point_v<T>) ok = ok && std::isfinite(value);
    if (!ok) {
        throw std::invalid_argument(std::string(name) + " must be from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    }
}

void Limit(const char* burst, double burstValue, const char* rate, double rateValue) {
    Range(burst, burstValue, 0.0, 1e6);
    // A burst of 0 turns the limit off, so its rate is not looked at. Otherwise the rate must be
    // above 0, or an emptied bucket would never refill.
    if (burstValue > 0) Range(rate, rateValue, 1e-6, 1e6);
}

}  // namespace

void ServerConfig::Check() const {
    Range("port", Port, 0, 65535);
    Range("session lifetime (seconds)", SessionLifetimeSeconds, std::int64_t{60}, std::int64_t{366} * 24 * 3600);
    Range("largest body (bytes)", MaxBodyBytes, std::size_t{1024}, std::size_t{16} << 20);
    Limit("sign-in burst", SignInBurst, "sign-in rate", SignInPerSecond);
    Limit("device sign-in burst", DeviceSignInBurst, "device sign-in rate", DeviceSignInPerSecond);
    Limit("malformed-request burst", MalformedBurst, "malformed-request rate", MalformedPerSecond);
    Limit("link burst", LinkBurst, "link rate", LinkPerSecond);
    Range("concurrent Google calls", MaxConcurrentGoogleCalls, 1, 1024);
    Range("threads", Threads, 1, 1024);
    Range("user-data keys", MaxUserDataKeys, std::size_t{1}, std::size_t{10000});
    Range("largest header (bytes)", MaxHeaderBytes, std::size_t{1024}, std::size_t{1} << 20);
    Range("header fields", MaxHeaderFields, std::size_t{8}, std::size_t{1000});
    Range("header time-out (seconds)", HeaderTimeoutSeconds, 1, 3600);
    Range("body time-out (seconds)", BodyTimeoutSeconds, 1, 3600);
    Range("request time-out (seconds)", RequestTimeoutSeconds, 1, 3600);
    Range("idle time-out (seconds)", IdleTimeoutSeconds, 1, 3600);
    Range("write time-out (seconds)", WriteTimeoutSeconds, 1, 3600);
    Range("connections", MaxConnections, 1, 1000000);
    Range("connections per address", MaxConnectionsPerAddress, 1, 1000000);
    Range("requests per connection", MaxRequestsPerConnection, 1, 1000000);
}

}  // namespace Korvane::Backend
