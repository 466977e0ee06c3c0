#pragma once
// Session tokens: 256 random bits handed to the client, stored only as their SHA-256. Both calls run
// inside the caller's transaction, so a request checks its session in the same transaction as its work.
#include <cstdint>
#include <mutex>
#include <string>

#include "backend/storage/Storage.h"

namespace Korvane::Backend {

class Sessions {
public:
    explicit Sessions(std::int64_t lifetimeSeconds) : lifetime_(lifetimeSeconds) {}

    struct Opened {
        std::string Token;
        std::int64_t ExpiresAt = 0;
    };
    // Also removes expired sessions, at most once an hour.
    Opened Open(StorageTx& tx, const std::string& accountId, std::int64_t now);

    // The account of a session token; refuses with NotAuthenticated (as a ServiceError).
    std::string Authenticate(StorageTx& tx, const std::string& token, std::int64_t now);

private:
    std::int64_t lifetime_;
    std::mutex sweepMutex_;
    std::int64_t lastSweep_ = 0;
};

}  // namespace Korvane::Backend
