// The back-end's HTTP/JSON service: each route of backend/API.md read from its HTTP request, answered
// by the Service, and its reply or refusal written as JSON.
#include "backend/Server.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "backend/http/HttpFront.h"

namespace Korvane::Backend {

using namespace Api;

// The line is put together first and written with one insertion, so that threads logging at the
// same time do not mix their pieces. Any level other than Info and Warning is printed as error.
LogSink StderrLogSink() {
    return [](LogLevel level, const std::string& text) {
        const char* name = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
        auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::string line = IsoTime(now) + " " + name + ": " + text + "\n";
        std::cerr << line << std::flush;
    };
}

namespace {

// Never throws: text that is not UTF-8 is replaced rather than refused.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The HTTP status is repeated inside the body, and the error code goes out both as a number and as
// a name.
std::string ErrorBody(int status, ErrorCode code, const std::string& message) {
    return Dump(ToJson(ErrorReply{status, static_cast<int>(code), ErrorName(code), message}));
}

// Returns the digit's value, so 'c' and 'C' both give 12; -1 marks any other character, and Decode
// tests for that sign.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; none for a '%' not followed by two hex digits. In a query '+' is a space.
std::optional<std::string> Decode(std::string_view text, bool query) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two characters must follow the '%'. For "%4" the index is 0 and the size 2, so 0 + 2
            // reaches the end and the text is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, the code of '/'. The result is appended as it is, so
            // "%2B" in a query stays a plus sign and does not become a space.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(query && c == '+' ? ' ' : c);
        }
    }
    return out;
}

// The query's parameters; refused when malformed or when a name repeats.
std::map<std::string, std::string> QueryOf(const std::string& query) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    // After the last pair, start is one past the size and the loop ends. For "a=1&b=2", seven
    // characters long, start goes 0, 4, 8.
    while (start <= query.size() && !query.empty()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string_view pair(query.data() + start, end - start);
        // Empty pairs, as in "a=1&&b=2" or after a trailing '&', are skipped rather than refused.
        if (!pair.empty()) {
            auto eq = pair.find('=');
            auto name = Decode(pair.substr(0, eq), true);
            auto value = Decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
            // Names are compared after decoding, so "count" and "c%6Funt" are the same name and
            // the second one is refused. A name without '=' gets an empty value.
            if (!name || !value || !out.emplace(*name, *value).second) {
                Refuse(ErrorCode::InvalidParams, "the query is malformed");
            }
        }
        start = end + 1;
    }
    return out;
}

// A whole number from `low` to `high` written in decimal digits only.
std::size_t StrictNumber(const std::string& text, std::size_t low, std::size_t high, const char* name) {
    // At most nine digits keeps the value at or below 999999999, so stoul cannot overflow or
    // throw. Leading zeros are accepted: "007" is 7.
    bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    std::size_t value = digits ? std::stoul(text) : 0;
    if (!digits || value < low || value > high) {
        Refuse(ErrorCode::InvalidParams,
               std::string(name) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

// Prepares request text for the log. It keeps the first 200 bytes and replaces control characters,
// line breaks included, so one request cannot spread over several log lines. Bytes outside ASCII
// also become '?', whether char is signed or not.
std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s.substr(0, 200)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return out;
}

}  // namespace

// The service and the front exist between Start and Stop. The front's threads call Handle, which
// uses the service without a lock or a null check, so the service must be there for as long as the
// front runs.
struct BackendServer::Impl {
    ServerConfig config;
    std::shared_ptr<Storage> storage;
    Logger log;
    std::unique_ptr<Service> service;
    std::unique_ptr<HttpFront> front;
    int port = 0;

    // The logger reads the member config and not the parameter c, which has been moved from by
    // then. This relies on config being declared before log.
    Impl(ServerConfig c, std::shared_ptr<Storage> s) : config(std::move(c)), storage(std::move(s)), log(config.Log) {}

    // Start hands this to the front, to give replies known by their status alone the same JSON
    // form as the others. It is static and uses no service. A status not listed keeps its number
    // and is described as a malformed request.
    static std::string Rejection(int status) {
        switch (status) {
            case 413: return ErrorBody(status, ErrorCode::RequestTooLarge, "the request body is too large");
            case 431: return ErrorBody(status, ErrorCode::RequestTooLarge, "the request headers are too large");
            case 503: return ErrorBody(status, ErrorCode::ServiceUnavailable, "the service has too many connections");
            case 500: return ErrorBody(status, ErrorCode::InternalError, "the service failed to handle this request");
            default: return ErrorBody(status, ErrorCode::InvalidParams, "the request is malformed");
        }
    }

    // Without the header the token stays empty, which routes that need no session accept. "Bearer
    // abc" gives "abc"; the prefix is compared with its case, and "Bearer " with nothing after it
    // takes the malformed branch.
    static Caller CallerOf(const HttpRequest& r) {
        static constexpr std::string_view prefix = "Bearer ";
        Caller caller{r.RemoteAddress, ""};
        if (r.Authorization.empty()) return caller;
        if (r.Authorization.size() > prefix.size() && r.Authorization.compare(0, prefix.size(), prefix) == 0) {
            caller.SessionToken = r.Authorization.substr(prefix.size());
        } else {
            caller.SessionToken = "-";  // present but not a bearer token: refused as malformed
        }
        return caller;
    }

    // A sign-in body that cannot be read counts against the address's malformed-request limit.
    template <class T>
    T SignInBody(const HttpRequest& r, const Caller& caller) {
        try {
            return Parse<T>(r.Body);
        } catch (const FormatError&) {
            // When the address has used up its allowance this call throws itself, and the client
            // gets the too-many-requests refusal instead of the format error rethrown below.
            service->CountMalformedSignIn(caller);
            throw;
        }
    }

    // A signed call's body; when it cannot be read the session is still checked first.
    template <class T>
    T SignedBody(const HttpRequest& r, const Caller& caller) {
        try {
            return Parse<T>(r.Body);
        } catch (const FormatError& e) {
            // Ends by throwing in every case, so no return value is needed after it.
            service->RefuseMalformed(caller, e.what());
        }
    }

    // Path and method are tested together, so a known path with another method falls through to
    // the not-found refusal at the end. Bodies are parsed while the arguments are built, before
    // the service method itself runs.
    Json Dispatch(const HttpRequest& r, const Caller& caller) {
        const std::string& m = r.Method;
        const std::string& p = r.Path;
        Service& s = *service;
        if (p == Routes::Health && m == "GET") {
            if (!s.Healthy()) Refuse(ErrorCode::ServiceUnavailable, "the database does not answer");
            return {{"status", "ok"}};
        }
        if (p == Routes::AuthDevice && m == "POST") return ToJson(s.SignInDevice(caller, SignInBody<DeviceLoginRequest>(r, caller)));
        if (p == Routes::AuthGoogle && m == "POST") return ToJson(s.SignInGoogle(caller, SignInBody<GoogleLoginRequest>(r, caller)));
        if (p == Routes::LinkGoogle && m == "POST") {
            s.LinkGoogle(caller, SignedBody<LinkGoogleRequest>(r, caller));
            return ToJson(EmptyResult{});
        }
        if (p == Routes::Account && m == "GET") return ToJson(s.GetAccount(caller));
        if (p == Routes::Inventory && m == "GET") return ToJson(s.GetInventory(caller));
        if (p == Routes::DisplayName && m == "PUT") return ToJson(s.SetDisplayName(caller, SignedBody<DisplayNameRequest>(r, caller)));
        if (p == Routes::UserData && m == "PATCH") {
            s.UpdateUserData(caller, SignedBody<UserDataRequest>(r, caller));
            return ToJson(EmptyResult{});
        }
        if (p == Routes::Purchases && m == "POST") return ToJson(s.Purchase(caller, SignedBody<PurchaseRequest>(r, caller)));
        // The raw body is passed on because PostEvents does its own parsing and its own refusal of
        // bad batches.
        if (p == Routes::Events && m == "POST") return ToJson(s.PostEvents(caller, r.Body));
        if (p == Routes::Matches && m == "POST") return ToJson(s.OpenMatch(caller));
        if (p == Routes::News && m == "GET") {
            auto query = QueryOf(r.Query);
            std::size_t count = 10;
            // Runs before GetNews checks the session, so a bad count is refused first. Without the
            // parameter 10 items are asked for.
            if (auto it = query.find("count"); it != query.end()) count = StrictNumber(it->second, 1, 100, "count");
            return ToJson(s.GetNews(caller, count));
        }
        if (auto name = Segment(p, Routes::Functions); name && m == "POST") {
            return ToJson(s.ExecuteFunction(caller, *name, SignedBody<ExecuteFunctionRequest>(r, caller)));
        }
        if (auto store = Segment(p, Routes::Stores); store && m == "GET") return ToJson(s.GetStore(caller, *store));
        Refuse(ErrorCode::NotFound, "there is no such route");
    }

    // The decoded last segment of `path` after `prefix`; none when the path is not of that form.
    static std::optional<std::string> Segment(const std::string& path, std::string_view prefix) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        std::string_view rest(path.data() + prefix.size(), path.size() - prefix.size());
        // The slash is looked for before decoding, so "a%2Fb" counts as one segment and comes back
        // as "a/b"; the service then judges that name.
        if (rest.find('/') != std::string_view::npos) return std::nullopt;
        auto decoded = Decode(rest, false);
        if (!decoded) Refuse(ErrorCode::NotFound, "there is no such route");
        return decoded;
    }

    // Turns whatever Dispatch returns or throws into one response and logs a line for it. Handlers
    // are tried in order, so the one for std::exception stands last and takes what the earlier
    // ones do not.
    HttpResponse Handle(const HttpRequest& r) {
        HttpResponse response;
        try {
            response.Body = Dump(Dispatch(r, CallerOf(r)));
        } catch (const ServiceError& e) {
            response = Error(e.Code, e.Message);
            // Error builds a complete new response with a retry time of 0, so the real one has to
            // be set after it.
            response.RetryAfterSeconds = e.RetryAfterSeconds;
        } catch (const FormatError& e) {
            response = Error(ErrorCode::InvalidParams, e.what());
        } catch (const StorageError& e) {
            // The details go to the log, and the client gets a fixed sentence.
            log.Error(std::string("storage: ") + e.what());
            response = Error(ErrorCode::ServiceUnavailable, "the service's database is unavailable; try again later");
        } catch (const std::exception& e) {
            log.Error(std::string("unexpected: ") + e.what());
            response = Error(ErrorCode::InternalError, "the service failed to handle this request");
        }
        // Only method, path, status and address reach the log: never headers, bodies or query values.
        log.Info(Printable(r.Method) + " " + Printable(r.Path) + " " + std::to_string(response.Status) + " from " +
                 r.RemoteAddress);
        return response;
    }

    static HttpResponse Error(ErrorCode code, const std::string& message) {
        int status = HttpStatusOf(code);
        return {status, ErrorBody(status, code, message), 0};
    }
};

BackendServer::BackendServer(ServerConfig config, std::shared_ptr<Storage> storage)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(storage))) {}

// Stops the threads while impl_ still exists, because the front's callback refers to it.
BackendServer::~BackendServer() { Stop(); }

int BackendServer::Start() {
    Impl& i = *impl_;
    if (i.front) throw std::runtime_error("the service is already running");
    try {
        i.config.Check();
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("setting out of range: ") + e.what());
    }
    // Built before the front starts, since a request can arrive as soon as the port is bound.
    i.service = std::make_unique<Service>(i.config, i.storage);
    auto front = std::make_unique<HttpFront>(
        i.config, [&i](const HttpRequest& r) { return i.Handle(r); }, &Impl::Rejection);
    // The front is stored once it has started. If binding throws, i.front stays empty, so Start
    // can be called again.
    i.port = front->Start();
    i.front = std::move(front);
    i.log.Info(std::string("korvane-backend listening on ") + (i.front->Tls() ? "https://" : "http://") + i.config.Host +
               ":" + std::to_string(i.port));
    return i.port;
}

void BackendServer::Stop() {
    Impl& i = *impl_;
    if (!i.front) return;
    // The front stops first: requests in flight still use the service, which may go away when they
    // are done.
    i.front->Stop();
    i.front.reset();
    i.service.reset();
}

// 0 until the first successful Start; after Stop it still gives the last port.
int BackendServer::Port() const { return impl_->port; }

bool BackendServer::Tls() const { return !impl_->config.CertFile.empty(); }

}  // namespace Korvane::Backend
