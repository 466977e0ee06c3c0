#pragma once
// The service's HTTP/1.1 listener (Boost.Beast on Asio, optionally TLS): event-driven, so a slow or
// idle client holds one connection and nothing else. Every request has deadlines for its headers,
// its body and as a whole; headers are bounded in size and count, bodies (chunked ones too) in size;
// connections are capped overall and per address. Handlers run on the front's threads, each on its
// connection's strand; one waiting on the database holds that thread only.
#include <functional>
#include <memory>
#include <string>

#include "backend/ServerConfig.h"

namespace Korvane::Backend {

struct HttpRequest {
    std::string Method;
    std::string Path;   // without the query, still percent-encoded
    std::string Query;  // after '?', still percent-encoded
    std::string Authorization;
    std::string Body;
    std::string RemoteAddress;
};

struct HttpResponse {
    int Status = 200;
    std::string Body;  // JSON
    int RetryAfterSeconds = 0;
};

class HttpFront {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // `reject` builds the JSON body of replies the front gives itself (400, 413, 431, 500, 503). A
    // request past one of its deadlines is not answered: its connection is closed.
    HttpFront(const ServerConfig& config, Handler handler, std::function<std::string(int status)> reject);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and starts serving; returns the bound port. Throws std::runtime_error when the address
    // cannot be bound or the certificate cannot be read.
    int Start();
    // Stops accepting, lets handlers in flight finish and closes every connection. Safe to call twice.
    void Stop();
    bool Tls() const;

    struct Impl;  // shared with the connections inside HttpFront.cpp

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Korvane::Backend
