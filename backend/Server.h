#pragma once
// korvane-backend's HTTP/JSON service: routes of backend/API.md over a Storage. Runs its own
// listener threads; Start returns once the port is bound.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backend/Events.h"
#include "backend/GoogleAuth.h"
#include "backend/Log.h"
#include "backend/Rewards.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

struct ServerConfig {
    std::string Host = "127.0.0.1";
    int Port = 0;          // 0 picks a free port
    std::string CertFile;  // TLS when both files are given (PEM)
    std::string KeyFile;
    std::string TitleId = "korvane";  // Google sign-ins must name it
    std::int64_t SessionLifetimeSeconds = 24 * 3600;
    std::size_t MaxBodyBytes = 64 * 1024;
    // Sign-in calls per remote address: a bucket of SignInBurst calls refilled at SignInPerSecond.
    // A burst of 0 turns the limit off.
    double SignInBurst = 10;
    double SignInPerSecond = 0.5;
    int Threads = 16;
    std::size_t MaxUserDataKeys = 64;
    EventLimits Events;
    GoogleAuthConfig Google;
    RewardRules Rewards;
    std::function<std::int64_t()> Clock;  // Unix seconds; the system clock when empty
    LogSink Log = StderrLogSink();
};

class BackendServer {
public:
    BackendServer(ServerConfig config, std::shared_ptr<Storage> storage);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Binds and starts serving on a background thread; returns the bound port. Throws
    // std::runtime_error when the address cannot be bound or the certificate cannot be read.
    int Start();
    // Stops accepting, finishes requests in flight and joins the thread. Safe to call twice.
    void Stop();
    int Port() const;
    bool Tls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Unix seconds as "2026-01-01T12:00:00Z".
std::string IsoTime(std::int64_t unixSeconds);

}  // namespace Korvane::Backend
