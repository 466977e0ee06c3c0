#pragma once
// The back-end a fresh install plays against: korvane-backend started inside the game on a loopback
// port, over a SQLite file in the user's data folder, seeded from assets/backend/ on first start.
#include <filesystem>
#include <memory>
#include <string>

namespace Korvane::Account {

struct EmbeddedBackendOptions {
    std::filesystem::path databaseFile;  // created when missing
    std::filesystem::path assetsFolder;  // assets/backend/
};

class EmbeddedBackend {
public:
    // Opens (and on first start seeds) the database and starts serving; throws std::runtime_error.
    static std::unique_ptr<EmbeddedBackend> Start(const EmbeddedBackendOptions& options);
    ~EmbeddedBackend();

    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"

private:
    EmbeddedBackend();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Korvane::Account
