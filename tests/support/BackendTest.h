#pragma once
// A fixture base with a real back-end on loopback over a temporary SQLite file seeded from assets/backend,
// on a virtual clock the test moves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "backend/Seed.h"
#include "backend/Server.h"

namespace Korvane::TestSupport {

class BackendTest : public ::testing::Test {
protected:
    // Makes the folder from `pattern` (mkdtemp's, ending in XXXXXX) and its seeded storage; the server is
    // not running yet, so the test may add to the storage first.
    void OpenBackend(std::string pattern) {
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        storage = Backend::OpenStorage("sqlite:" + (dir / "service.db").string());
        Backend::SeedFromAssets(*storage, "assets/backend", now);
    }

    void StartBackend() {
        Backend::ServerConfig config;
        config.Rewards = Backend::RewardRules::Load("assets/backend/rewards.json");
        config.Clock = [this] { return now.load(); };
        config.SignInBurst = 0;
        config.Log = nullptr;
        server = std::make_unique<Backend::BackendServer>(config, storage);
        address = "http://127.0.0.1:" + std::to_string(server->Start());
    }

    // Stops the server and removes the folder.
    void StopBackend() {
        server->Stop();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::atomic<std::int64_t> now{1'800'000'000};
    std::shared_ptr<Backend::Storage> storage;
    std::unique_ptr<Backend::BackendServer> server;
    std::string address;  // http://127.0.0.1:<port>
};

}  // namespace Korvane::TestSupport
