/*
 * Turns typed account calls into HTTP requests on background threads and brings the replies back
 * to the owner's main thread. A public method gives verb, route and JSON body to Call, which wraps
 * the callbacks into a handler for the raw reply, and Send queues the request with the session
 * token of that moment. A worker performs it and runs the handler, which parses the reply and
 * posts the callback to the peer. Queue, token, peer pointer and the set of running HTTP clients
 * are shared between threads under one mutex; a null peer means closed.
 */
#include "game/account/BackendClient.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/Peer.h"

namespace Korvane::Account {

namespace {

// Percent-encodes one path segment.
std::string EncodeSegment(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, so that a UTF-8 byte shifts to an index from 0 to 15; as a signed char it
    // could turn negative.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            // A byte becomes % and two hex digits: '/' is 0x2F, so "a/b" gives "a%2Fb" and stays
            // one segment.
            out += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    return out;
}

}  // namespace

// Shared by the client and its workers, so a worker still busy when the client closes keeps it alive.
struct BackendClient::Impl {
    BackendClientOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    // The handler in each queued job holds a shared_ptr to this Impl, a cycle that the destructor
    // breaks by clearing the queue.
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;  // started with the first call
    Engine::Peer* peer;                // null once closed: replies are dropped
    // These clients live on worker stacks. A worker removes its own under the mutex before it is
    // destroyed, so the destructor can call stop() through the pointers while holding the lock.
    std::set<httplib::Client*> inFlight;
    std::string sessionToken;          // never logged

    Impl(BackendClientOptions o, Engine::Peer& p) : options(std::move(o)), peer(&p) {}

    // Takes self by value: the thread's own reference keeps the Impl alive after the client is
    // gone.
    static void Work(std::shared_ptr<Impl> self) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return !self->peer || !self->queue.empty(); });
                if (!self->peer) return;
                job = std::move(self->queue.front());
                self->queue.pop_front();
            }
            // Runs without the lock, as the job takes the same non-recursive mutex and a slow
            // request would otherwise hold up threads that queue calls.
            job();
        }
    }

    // Hands `work` to the owner's main thread unless the client has closed.
    void PostToPeer(std::function<void()> work) {
        std::lock_guard lock(mutex);
        // Posting under the lock keeps the destructor from finishing between the test of peer and
        // its use.
        if (peer) peer->Post(std::move(work));
    }

    // Locks the mutex itself, so the caller must not hold it.
    bool Closed() {
        std::lock_guard lock(mutex);
        return !peer;
    }
};

BackendClient::BackendClient(BackendClientOptions options, Engine::Peer& peer)
    : impl_(std::make_shared<Impl>(std::move(options), peer)) {}

BackendClient::~BackendClient() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(impl_->mutex);
        // With peer null, idle workers leave their loop, a job that has not yet registered its
        // client returns, and a late reply is dropped in PostToPeer.
        impl_->peer = nullptr;
        impl_->queue.clear();
        for (httplib::Client* client : impl_->inFlight) client->stop();
        workers = std::move(impl_->workers);
    }
    impl_->wake.notify_all();
    // Destroying a joinable std::thread ends the process and joining would wait for running
    // requests, so the threads are detached.
    for (auto& t : workers) t.detach();
}

bool BackendClient::HasSession() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->sessionToken.empty();
}

// Needs no lock because options is not changed after construction.
const std::string& BackendClient::BaseUrl() const { return impl_->options.baseUrl; }

void BackendClient::Send(const char* method, std::string path, std::string body,
                         std::function<void(int, const std::string&, const std::string&)> done) {
    std::string token;
    {
        std::lock_guard lock(impl_->mutex);
        // Copied when the call is made: a call queued before the sign-in reply has been handled
        // goes out without the new token, even if it runs later.
        token = impl_->sessionToken;
    }
    // A raw pointer is enough, as the worker running the job holds a shared_ptr. method is kept as
    // a pointer too, so it must outlive the job, as a string literal does.
    auto job = [impl = impl_.get(), method, path = std::move(path), body = std::move(body), token = std::move(token),
                done = std::move(done)] {
        // Tested on the worker, so this failure reaches the caller like the others, through the
        // posted error callback and not from inside the call.
        if (impl->options.baseUrl.empty()) {
            done(0, "", "no back-end address is configured");
            return;
        }
        httplib::Client client(impl->options.baseUrl);
        client.set_connection_timeout(impl->options.connectTimeoutSeconds, 0);
        client.set_read_timeout(impl->options.readTimeoutSeconds, 0);
        client.set_write_timeout(impl->options.readTimeoutSeconds, 0);
        client.set_tcp_nodelay(true);
        {
            std::lock_guard lock(impl->mutex);
            // Testing peer and registering under one lock leaves no gap: closing before this ends
            // the job, closing after it finds the request in the set.
            if (!impl->peer) return;
            impl->inFlight.insert(&client);
        }
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        httplib::Result res{nullptr, httplib::Error::Unknown};
        std::string m = method;
        if (m == "GET") {
            res = client.Get(path.c_str(), headers);
        } else if (m == "PUT") {
            res = client.Put(path.c_str(), headers, body, "application/json");
        } else if (m == "PATCH") {
            res = client.Patch(path.c_str(), headers, body, "application/json");
        } else {
            res = client.Post(path.c_str(), headers, body, "application/json");
        }
        {
            // Must come before client goes out of scope, and the lock must be released before
            // done, whose handler locks the mutex again.
            std::lock_guard lock(impl->mutex);
            impl->inFlight.erase(&client);
        }
        if (!res) {
            done(0, "", "the back-end did not answer (" + httplib::to_string(res.error()) + ")");
        } else {
            done(res->status, res->body, "");
        }
    };
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->peer) return;
        impl_->queue.push_back(std::move(job));
        // Threads start one per call up to the limit: with workers = 2 the first two calls each
        // start one and the third starts none. A setting of 0 or -3 counts as 1, because max works
        // on the int before the cast to an unsigned type.
        if (impl_->workers.size() < static_cast<std::size_t>(std::max(1, impl_->options.workers))) {
            impl_->workers.emplace_back(&Impl::Work, impl_);
        }
    }
    impl_->wake.notify_one();
}

// The handler built here ends up with either a value or a problem, and that decides which callback
// runs; an empty callback is skipped. The two sign-in calls set storesSession, as their reply
// carries the token.
template <class T>
void BackendClient::Call(const char* method, std::string path, const Api::Json& body, OnSuccess<T> success,
                         OnError error, bool storesSession) {
    std::shared_ptr<Impl> impl = impl_;  // a posted reply may run after the client is gone
    // A null body is sent as an empty string, not as the text "null".
    Send(method, std::move(path), body.is_null() ? std::string() : body.dump(),
         [impl, success = std::move(success), error = std::move(error), storesSession](
             int status, const std::string& text, const std::string& failure) {
             // Parsed here, off the main thread; only the callback runs there.
             Api::ErrorReply problem;
             std::optional<T> value;
             if (status == 0) {
                 problem = {0, static_cast<int>(Api::ErrorCode::ServiceUnavailable),
                            Api::ErrorName(Api::ErrorCode::ServiceUnavailable), failure};
             } else if (status == 200) {
                 // Only 200 counts as success. A body that cannot be parsed is turned into an
                 // error here, since an exception leaving the worker thread would end the process.
                 try {
                     value = Api::Parse<T>(text);
                 } catch (const std::exception& e) {
                     problem = {status, static_cast<int>(Api::ErrorCode::InternalError),
                                Api::ErrorName(Api::ErrorCode::InternalError),
                                std::string("the back-end's reply is malformed: ") + e.what()};
                 }
             } else {
                 // A body that is not an ErrorReply, such as a proxy's HTML page, gets a general
                 // one: "the back-end answered HTTP 502".
                 try {
                     problem = Api::Parse<Api::ErrorReply>(text);
                 } catch (const std::exception&) {
                     problem = {status, 0, "HttpError", "the back-end answered HTTP " + std::to_string(status)};
                 }
                 // The status actually received wins over one named in the body.
                 problem.httpStatus = status;
             }
             impl->PostToPeer([impl, value = std::move(value), problem = std::move(problem), success, error,
                               storesSession]() {
                 // The client may have closed after the reply was posted but before it is run.
                 if (impl->Closed()) return;
                 if (value) {
                     // Decided at compile time, so the other reply types need no SessionToken
                     // member.
                     if constexpr (std::is_same_v<T, Api::LoginResult>) {
                         if (storesSession) {
                             // Stored before success runs, so a call made in that callback already
                             // carries the token. The lock ends with this block because such a
                             // call locks the mutex again in Send.
                             std::lock_guard lock(impl->mutex);
                             impl->sessionToken = value->SessionToken;
                         }
                     }
                     if (success) success(*value);
                 } else if (error) {
                     error(problem);
                 }
             });
         });
}

void BackendClient::LoginWithAndroidDeviceID(const Api::DeviceLoginRequest& request,
                                             OnSuccess<Api::LoginResult> success, OnError error) {
    Call<Api::LoginResult>("POST", Api::Routes::AuthDevice, ToJson(request), std::move(success), std::move(error), true);
}

void BackendClient::LoginWithGoogleAccount(const Api::GoogleLoginRequest& request, OnSuccess<Api::LoginResult> success,
                                           OnError error) {
    Call<Api::LoginResult>("POST", Api::Routes::AuthGoogle, ToJson(request), std::move(success), std::move(error), true);
}

void BackendClient::LinkGoogleAccount(const Api::LinkGoogleRequest& request, OnSuccess<Api::EmptyResult> success,
                                      OnError error) {
    Call<Api::EmptyResult>("POST", Api::Routes::LinkGoogle, ToJson(request), std::move(success), std::move(error));
}

void BackendClient::GetAccountInfo(OnSuccess<Api::AccountInfoResult> success, OnError error) {
    Call<Api::AccountInfoResult>("GET", Api::Routes::Account, nullptr, std::move(success), std::move(error));
}

void BackendClient::GetUserInventory(OnSuccess<Api::InventoryResult> success, OnError error) {
    Call<Api::InventoryResult>("GET", Api::Routes::Inventory, nullptr, std::move(success), std::move(error));
}

void BackendClient::UpdateUserTitleDisplayName(const Api::DisplayNameRequest& request,
                                               OnSuccess<Api::DisplayNameResult> success, OnError error) {
    Call<Api::DisplayNameResult>("PUT", Api::Routes::DisplayName, ToJson(request), std::move(success), std::move(error));
}

void BackendClient::UpdateUserData(const Api::UserDataRequest& request, OnSuccess<Api::EmptyResult> success,
                                   OnError error) {
    Call<Api::EmptyResult>("PATCH", Api::Routes::UserData, ToJson(request), std::move(success), std::move(error));
}

void BackendClient::ExecuteFunction(const std::string& functionName, const Api::ExecuteFunctionRequest& request,
                                    OnSuccess<Api::ExecuteFunctionResult> success, OnError error) {
    // Encoded as one segment, so a slash or question mark stays part of the name and does not
    // alter the route.
    Call<Api::ExecuteFunctionResult>("POST", std::string(Api::Routes::Functions) + EncodeSegment(functionName),
                                     ToJson(request), std::move(success), std::move(error));
}

void BackendClient::GetStoreItems(const std::string& storeId, OnSuccess<Api::StoreResult> success, OnError error) {
    Call<Api::StoreResult>("GET", std::string(Api::Routes::Stores) + EncodeSegment(storeId), nullptr,
                           std::move(success), std::move(error));
}

void BackendClient::PurchaseItem(const Api::PurchaseRequest& request, OnSuccess<Api::PurchaseResult> success,
                                 OnError error) {
    Call<Api::PurchaseResult>("POST", Api::Routes::Purchases, ToJson(request), std::move(success), std::move(error));
}

void BackendClient::PostEvents(const Api::EventsRequest& request, OnSuccess<Api::EventsResult> success,
                               OnError error) {
    Call<Api::EventsResult>("POST", Api::Routes::Events, ToJson(request), std::move(success), std::move(error));
}

void BackendClient::OpenMatch(OnSuccess<Api::MatchTicketResult> success, OnError error) {
    // An empty object goes out as "{}", whereas a null body would be sent as no text.
    Call<Api::MatchTicketResult>("POST", Api::Routes::Matches, Api::Json::object(), std::move(success), std::move(error));
}

void BackendClient::GetTitleNews(int count, OnSuccess<Api::NewsResult> success, OnError error) {
    std::string path = Api::Routes::News;
    // A count of 5 gives "?count=5"; 0 or less leaves the parameter out.
    if (count > 0) path += "?count=" + std::to_string(count);
    Call<Api::NewsResult>("GET", path, nullptr, std::move(success), std::move(error));
}

}  // namespace Korvane::Account
