/*
 * Opens a session by storing a fresh token's hash against an account, and resolves a presented
 * token by hashing it the same way and looking that up.
 */
#include "backend/Sessions.h"

#include "backend/Crypto.h"
#include "backend/Service.h"

namespace Korvane::Backend {

Sessions::Opened Sessions::Open(StorageTx& tx, const std::string& accountId, std::int64_t now) {
    auto raw = Crypto::RandomBytes(32);
    Opened opened{Crypto::Base64UrlEncode(raw.data(), raw.size()), now + lifetime_};
    tx.CreateSession(Crypto::Sha256Hex(opened.Token), accountId, opened.ExpiresAt);
    bool sweep = false;
    {
        std::lock_guard lock(sweepMutex_);
        // Claiming the hour under the lock lets just one of several simultaneous sign-ins sweep;
        // the delete itself runs after the lock is released.
        if (now - lastSweep_ >= 3600) {
            lastSweep_ = now;
            sweep = true;
        }
    }
    if (sweep) tx.DeleteExpiredSessions(now);
    return opened;
}

std::string Sessions::Authenticate(StorageTx& tx, const std::string& token, std::int64_t now) {
    if (token.empty()) Refuse(Api::ErrorCode::NotAuthenticated, "this call needs Authorization: Bearer <session token>");
    // 32 bytes are 256 bits, which at 6 bits a character take 43 characters without padding.
    if (token.size() != 43 || !Crypto::Base64UrlDecode(token)) {
        Refuse(Api::ErrorCode::NotAuthenticated, "the session token is malformed");
    }
    auto account = tx.FindSession(Crypto::Sha256Hex(token), now);
    if (!account) Refuse(Api::ErrorCode::NotAuthenticated, "the session is unknown or has expired; sign in again");
    return *account;
}

}  // namespace Korvane::Backend
