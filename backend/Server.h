#pragma once
// korvane-backend's HTTP/JSON service: the routes of backend/API.md, read by the HTTP front and
// answered by the Service over a Storage. Start returns once the port is bound.
#include <memory>

#include "backend/ServerConfig.h"
#include "backend/Service.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

class BackendServer {
public:
    BackendServer(ServerConfig config, std::shared_ptr<Storage> storage);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Checks the settings, binds and starts serving on background threads; returns the bound port.
    // Throws std::runtime_error for a setting out of range, an address that cannot be bound or a
    // certificate that cannot be read, and StorageError when the database fails.
    int Start();
    // Stops accepting, finishes requests in flight and joins the threads. Safe to call twice.
    void Stop();
    int Port() const;
    bool Tls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Korvane::Backend
