#pragma once
// An HTTP server on 127.0.0.1 for tests of the game's downloads: add routes, Start(), and it serves on its
// own thread until it is destroyed.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace Korvane::TestSupport {

class LoopbackHttpServer {
public:
    LoopbackHttpServer() = default;
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::Server& routes() { return server_; }

    // Binds a free port and returns once the server is listening.
    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace Korvane::TestSupport
