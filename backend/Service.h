#pragma once
// The back-end's calls as typed functions, free of HTTP: every call is one storage transaction, the
// session check included. Refusals are thrown as ServiceError.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backend/Events.h"
#include "backend/Functions.h"
#include "backend/GoogleAuth.h"
#include "backend/RateLimiter.h"
#include "backend/ServerConfig.h"
#include "backend/Sessions.h"
#include "backend/api/Api.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

// A refusal that reaches the caller as {"code", "error", "message"}; RetryAfterSeconds > 0 asks the
// client to wait that long.
struct ServiceError {
    Api::ErrorCode Code;
    std::string Message;
    int RetryAfterSeconds = 0;
};

[[noreturn]] void Refuse(Api::ErrorCode code, std::string message, int retryAfterSeconds = 0);

// Who is calling: the remote address and the session token (empty when none was sent).
struct Caller {
    std::string Address;
    std::string SessionToken;
};

class Service {
public:
    // Hashes device ids stored by earlier versions; throws StorageError.
    Service(const ServerConfig& config, std::shared_ptr<Storage> storage);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    Api::LoginResult SignInDevice(const Caller& caller, const Api::DeviceLoginRequest& request);
    Api::LoginResult SignInGoogle(const Caller& caller, const Api::GoogleLoginRequest& request);
    void LinkGoogle(const Caller& caller, const Api::LinkGoogleRequest& request);
    Api::AccountInfoResult GetAccount(const Caller& caller);
    Api::InventoryResult GetInventory(const Caller& caller);
    Api::DisplayNameResult SetDisplayName(const Caller& caller, const Api::DisplayNameRequest& request);
    void UpdateUserData(const Caller& caller, const Api::UserDataRequest& request);
    Api::ExecuteFunctionResult ExecuteFunction(const Caller& caller, const std::string& name,
                                               const Api::ExecuteFunctionRequest& request);
    Api::StoreResult GetStore(const Caller& caller, const std::string& storeId);
    Api::PurchaseResult Purchase(const Caller& caller, const Api::PurchaseRequest& request);
    Api::NewsResult GetNews(const Caller& caller, std::size_t count);
    // Stores a batch of analytics events with the caller's account and session (see Events.h).
    Api::EventsResult PostEvents(const Caller& caller, const std::string& body);
    // Opens the caller's match ticket, replacing an earlier open one; a settlement needs it.
    Api::MatchTicketResult OpenMatch(const Caller& caller);
    bool Healthy();

    // A sign-in request too malformed to read: counted per address apart from real sign-ins, so
    // garbage from one address cannot lock the players behind it out. Throws once over the limit.
    void CountMalformedSignIn(const Caller& caller);
    // Refuses a signed call whose request is malformed, after checking its session, so a caller
    // without one only ever learns that it needs one.
    [[noreturn]] void RefuseMalformed(const Caller& caller, const std::string& message);

    std::int64_t Now() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Unix seconds as "2026-01-01T12:00:00Z".
std::string IsoTime(std::int64_t unixSeconds);

}  // namespace Korvane::Backend
