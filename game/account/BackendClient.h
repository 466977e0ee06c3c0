#pragma once
// The game's client of korvane-backend. Every call returns at once: the request runs on a worker
// thread, and its success or error callback runs later on the main thread of the peer that owns the
// client (posted to it, delivered at the start of a frame). Nothing is retried. The session token of
// the last successful sign-in is kept in memory only and sent with every later call. Closing the client
// never waits: calls in flight are cut off and their replies dropped.
#include <functional>
#include <memory>
#include <string>

#include "backend/api/Api.h"

namespace Korvane::Engine {
class Peer;
}

namespace Korvane::Account {

namespace Api = Backend::Api;

struct BackendClientOptions {
    std::string baseUrl;          // "http://127.0.0.1:8080" or "https://…"; empty: every call fails
    int connectTimeoutSeconds = 5;
    int readTimeoutSeconds = 15;
    int workers = 2;              // calls in flight at once
};

class BackendClient {
public:
    template <class T>
    using OnSuccess = std::function<void(const T&)>;
    using OnError = std::function<void(const Api::ErrorReply&)>;

    // Replies are delivered through peer.Post; the client must not outlive the peer.
    BackendClient(BackendClientOptions options, Engine::Peer& peer);
    // Returns at once: queued calls are dropped unanswered, calls in flight are cut off, and a reply that
    // still arrives is never delivered. The workers end on their own and touch neither peer nor client.
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    void LoginWithAndroidDeviceID(const Api::DeviceLoginRequest& request, OnSuccess<Api::LoginResult> success,
                                  OnError error);
    void LoginWithGoogleAccount(const Api::GoogleLoginRequest& request, OnSuccess<Api::LoginResult> success,
                                OnError error);
    void LinkGoogleAccount(const Api::LinkGoogleRequest& request, OnSuccess<Api::EmptyResult> success, OnError error);
    void GetAccountInfo(OnSuccess<Api::AccountInfoResult> success, OnError error);
    void GetUserInventory(OnSuccess<Api::InventoryResult> success, OnError error);
    void UpdateUserTitleDisplayName(const Api::DisplayNameRequest& request, OnSuccess<Api::DisplayNameResult> success,
                                    OnError error);
    void UpdateUserData(const Api::UserDataRequest& request, OnSuccess<Api::EmptyResult> success, OnError error);
    void ExecuteFunction(const std::string& functionName, const Api::ExecuteFunctionRequest& request,
                         OnSuccess<Api::ExecuteFunctionResult> success, OnError error);
    void GetStoreItems(const std::string& storeId, OnSuccess<Api::StoreResult> success, OnError error);
    void PurchaseItem(const Api::PurchaseRequest& request, OnSuccess<Api::PurchaseResult> success, OnError error);
    // count <= 0: the service's default number of items.
    void GetTitleNews(int count, OnSuccess<Api::NewsResult> success, OnError error);
    // Opens the account's match ticket; a match reward is only settled against one.
    void OpenMatch(OnSuccess<Api::MatchTicketResult> success, OnError error);

    void PostEvents(const Api::EventsRequest& request, OnSuccess<Api::EventsResult> success, OnError error);

    bool HasSession() const;
    const std::string& BaseUrl() const;

private:
    struct Impl;
    // Sends and hands the raw reply (status, body; status 0 = no answer) to `done` on a worker thread.
    void Send(const char* method, std::string path, std::string body,
              std::function<void(int status, const std::string& body, const std::string& failure)> done);
    template <class T>
    void Call(const char* method, std::string path, const Api::Json& body, OnSuccess<T> success, OnError error,
              bool storesSession = false);
    std::shared_ptr<Impl> impl_;
};

}  // namespace Korvane::Account
