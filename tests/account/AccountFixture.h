#pragma once
// A game peer with its own key–value file, an AccountManager in its scene, and a real back-end on
// loopback: either started here over a temporary SQLite file with a virtual clock, or the program's
// embedded one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "game/account/AccountManager.h"
#include "game/account/PlayerAccount.h"
#include "tests/support/BackendTest.h"
#include "tests/support/TestPeer.h"

namespace Korvane::Account::Testing {

struct Popups final : IAccountPopups {
    struct Shown {
        std::string title, text;
        float seconds;
    };
    std::vector<Shown> notifications, messages;
    void ShowNotification(const std::string& title, const std::string& text, float seconds) override {
        notifications.push_back({title, text, seconds});
    }
    void ShowMessage(const std::string& title, const std::string& text) override { messages.push_back({title, text, 0}); }
};

class AccountTest : public TestSupport::BackendTest {
protected:
    struct Game {
        Korvane::TestSupport::TestPeer peer;
        Engine::PeerScope scope{peer};
        AccountManager* manager = nullptr;
        explicit Game(const std::filesystem::path& prefs) : peer(Engine::PeerOptions{"game", prefs}) {}
    };

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenBackend("/tmp/korvane-account-XXXXXX"));
        // One item that no one owns by default, so ownership can be told apart.
        storage->UpsertCatalogItem({"item.test_rifle", "Test Rifle", "PrimaryWeapon", "main"});
        auto prices = storage->GetStore("items_store");
        prices.push_back({"item.test_rifle", "CD", 300});
        storage->ReplaceStore("items_store", prices);
        StartBackend();
    }

    void TearDown() override {
        game.reset();
        StopBackend();
    }

    // A fresh process of the game: a new peer over the same key–value file (or another one).
    Game& Launch(const std::string& prefsName = "prefs.json", const std::string& backendAddress = "use-test-server") {
        game.reset();
        game = std::make_unique<Game>(dir / prefsName);
        game->peer.Device().deviceUniqueIdentifier = "test-uid";
        game->peer.Device().deviceModel = "Test Rig";
        game->peer.Device().operatingSystem = "Linux";
        PlayerAccountSettings settings;
        settings.backendAddress = backendAddress == "use-test-server" ? address : backendAddress;
        PlayerAccount::Current().Configure(settings);
        PlayerAccount::Current().SetPopups(&popups);
        game->manager = Engine::SceneObject::Create("AccountManager")->AddComponent<AccountManager>();
        game->peer.RunFrame(1.f / 60);
        return *game;
    }

    // Runs frames until `done` holds; real sockets need real (bounded) waiting.
    template <class Pred>
    bool PumpUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(10)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            game->peer.RunFrame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Signs in by device and waits until the sign-in, the level progress and the display-name upload are done.
    void SignIn() {
        log.Clear();
        game->manager->AutoLogin();
        ASSERT_TRUE(PumpUntil([] { return AccountManager::IsLogin(); }));
        ASSERT_TRUE(PumpUntil([this] {
            return log.Contains("playerLevelProgress: ") && (log.Contains("UploadDisplayName") ||
                                                             log.Contains("Setting Local display name using Online one"));
        }));
    }

    Engine::LogCapture log;
    Popups popups;
    std::unique_ptr<Game> game;
};

}  // namespace Korvane::Account::Testing
