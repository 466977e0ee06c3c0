#pragma once
// The back-end a fresh install plays against: korvane-backend started inside the game on a loopback
// port, over a SQLite file in the user's data folder, seeded from assets/backend/ on first start. The
// program starts it when no back-end address is configured and hands the game its address.
#include <filesystem>
#include <memory>
#include <string>

namespace Korvane::App {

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

// The back-end the game talks to.
struct GameBackend {
    std::string address;                        // empty when the embedded one could not start
    std::unique_ptr<EmbeddedBackend> embedded;  // started here; stops with this
};

// `configuredAddress` when it is not empty; else starts the embedded back-end (a failure is logged and
// leaves the address empty, so every account call answers with an error).
GameBackend ChooseBackend(const std::string& configuredAddress, const EmbeddedBackendOptions& embeddedOptions);

}  // namespace Korvane::App
