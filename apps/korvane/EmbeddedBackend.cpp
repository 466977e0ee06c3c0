/*
 * Runs the back-end service inside the game's process and decides which address the game uses.
 * ChooseBackend passes a configured address through; otherwise Start opens the database, seeds it
 * if it has no catalogue, loads the reward rules and starts the server, keeping the port it got
 * for BaseUrl. The server runs only as long as the EmbeddedBackend object, so the GameBackend must
 * be kept while its address is in use.
 */
#include "apps/korvane/EmbeddedBackend.h"

#include <chrono>

#include "backend/Seed.h"
#include "backend/Server.h"
#include "engine/core/Log.h"

namespace Korvane::App {

struct EmbeddedBackend::Impl {
    std::shared_ptr<Backend::Storage> storage;
    // Declared after storage and therefore destroyed before it.
    std::unique_ptr<Backend::BackendServer> server;
    int port = 0;
};

EmbeddedBackend::EmbeddedBackend() : impl_(std::make_unique<Impl>()) {}

EmbeddedBackend::~EmbeddedBackend() {
    // There is no server when Start threw before creating one and the half-built object is being
    // unwound.
    if (impl_->server) impl_->server->Stop();
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::Start(const EmbeddedBackendOptions& options) {
    std::unique_ptr<EmbeddedBackend> embedded(new EmbeddedBackend());
    Impl& i = *embedded->impl_;
    std::error_code ignored;
    std::filesystem::create_directories(options.databaseFile.parent_path(), ignored);
    try {
        i.storage = Backend::OpenStorage("sqlite:" + options.databaseFile.string());
        if (!Backend::IsSeeded(*i.storage)) {
            auto now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
            auto summary = Backend::SeedFromAssets(*i.storage, options.assetsFolder.string(), now);
            Engine::Log::Info("Embedded back-end seeded with " + std::to_string(summary.CatalogItems) + " items");
        }
        Backend::ServerConfig config;
        config.Host = "127.0.0.1";
        // Port 0 lets the system pick a free port, so two running games do not collide; the
        // server's Start returns the real one.
        config.Port = 0;
        config.Threads = 4;
        config.SignInBurst = 0;  // only this game talks to it
        config.Rewards = Backend::RewardRules::Load((options.assetsFolder / "rewards.json").string());
        // Request lines would flood the game log; problems still reach it.
        config.Log = [](Backend::LogLevel level, const std::string& text) {
            if (level == Backend::LogLevel::Warning) Engine::Log::Warning("Embedded back-end: " + text);
            if (level == Backend::LogLevel::Error) Engine::Log::Error("Embedded back-end: " + text);
        };
        i.server = std::make_unique<Backend::BackendServer>(config, i.storage);
        i.port = i.server->Start();
    } catch (const Backend::StorageError& e) {
        // Only storage errors get this prefix. Others, such as unreadable reward rules, pass
        // through as they are, and ChooseBackend catches both kinds.
        throw std::runtime_error(std::string("embedded back-end: ") + e.what());
    }
    return embedded;
}

std::string EmbeddedBackend::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

GameBackend ChooseBackend(const std::string& configuredAddress, const EmbeddedBackendOptions& embeddedOptions) {
    GameBackend backend;
    if (!configuredAddress.empty()) {
        backend.address = configuredAddress;
        return backend;
    }
    try {
        backend.embedded = EmbeddedBackend::Start(embeddedOptions);
        backend.address = backend.embedded->BaseUrl();
        Engine::Log::Info("Embedded back-end started at " + backend.address);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("The embedded back-end could not start: ") + e.what());
    }
    return backend;
}

}  // namespace Korvane::App
