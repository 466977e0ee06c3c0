#pragma once
// The settings of korvane-backend's service and its HTTP front. Check() refuses values out of range
// before anything starts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "backend/Events.h"
#include "backend/GoogleAuth.h"
#include "backend/Log.h"
#include "backend/Rewards.h"

namespace Korvane::Backend {

struct ServerConfig {
    std::string Host = "127.0.0.1";
    int Port = 0;          // 0 picks a free port
    std::string CertFile;  // TLS when both files are given (PEM)
    std::string KeyFile;
    std::string TitleId = "korvane";  // Google sign-ins must name it
    std::int64_t SessionLifetimeSeconds = 24 * 3600;
    std::size_t MaxBodyBytes = 64 * 1024;
    // Sign-in calls per remote address: a bucket of SignInBurst calls refilled at SignInPerSecond;
    // per device id a bucket of DeviceSignInBurst refilled at DeviceSignInPerSecond; malformed
    // sign-in requests per address count in a bucket of their own. A SignInBurst of 0 turns every
    // sign-in limit off.
    double SignInBurst = 20;
    double SignInPerSecond = 1;
    double DeviceSignInBurst = 6;
    double DeviceSignInPerSecond = 0.1;
    double MalformedBurst = 20;
    double MalformedPerSecond = 1;
    // Google link calls per account (each is an outbound call to the token endpoint); 0 turns it off.
    double LinkBurst = 3;
    double LinkPerSecond = 1.0 / 60;
    int MaxConcurrentGoogleCalls = 4;  // beyond this a Google sign-in or link is answered 503 at once
    int Threads = 32;                  // the HTTP front's threads; a request waiting on the database holds one
    std::size_t MaxUserDataKeys = 64;
    // Key of the device-id hashes; when empty, one is made and kept in the database's settings.
    std::string DeviceKey;

    // HTTP front.
    std::size_t MaxHeaderBytes = 16 * 1024;
    std::size_t MaxHeaderFields = 64;
    int HeaderTimeoutSeconds = 10;   // from the first byte of a request to the end of its headers
    int BodyTimeoutSeconds = 20;     // to the end of its body
    int RequestTimeoutSeconds = 30;  // a whole request, headers and body
    int IdleTimeoutSeconds = 30;     // a keep-alive connection waiting for its next request
    int WriteTimeoutSeconds = 10;    // a reply that the client does not read
    int MaxConnections = 2048;
    int MaxConnectionsPerAddress = 256;
    int MaxRequestsPerConnection = 1000;

    EventLimits Events;
    GoogleAuthConfig Google;
    RewardRules Rewards;
    std::function<std::int64_t()> Clock;  // Unix seconds; the system clock when empty
    LogSink Log = StderrLogSink();

    // Throws std::invalid_argument naming the first setting out of range.
    void Check() const;
};

}  // namespace Korvane::Backend
