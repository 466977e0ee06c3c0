#pragma once
// A PostgreSQL server in a temporary folder on a loopback port, for tests and benchmarks. As root it
// runs as the `postgres` system user (PostgreSQL refuses to run as root). Stopped and removed when
// destroyed.
#include <atomic>
#include <memory>
#include <string>

namespace Korvane::Backend::Testing {

class ThrowAwayPostgres {
public:
    // The process's shared instance, started on first use; none with `why` set when PostgreSQL is
    // not installed or cannot start.
    static ThrowAwayPostgres* Shared(std::string& why);
    ~ThrowAwayPostgres();

    // A fresh, empty database on the server, as a postgresql:// address.
    std::string NewDatabaseUrl();
    // Restarts the server (every open connection breaks); false when it did not come back.
    bool Restart();

private:
    ThrowAwayPostgres() = default;
    bool Start(std::string& why);
    std::string bin_, dir_, runAs_;
    int port_ = 0;
    bool started_ = false;
    std::atomic<int> databases_{0};
};

}  // namespace Korvane::Backend::Testing
