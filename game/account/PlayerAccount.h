#pragma once
// The player's account on one peer, owned by the peer: what the account keeps for the life of the
// process (sign-in status, combined information, local name, avatar and inventory cache) and what it
// talks to (the back-end client, the Play Games client, the pop-up windows, the news feed's fetch).
// AccountManager's static calls read and write this object. It starts no back-end: whoever runs the
// game hands it an address.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "game/account/AccountManager.h"
#include "game/account/AccountPopups.h"
#include "game/account/BackendClient.h"
#include "game/account/PlayGamesClient.h"

namespace Korvane::Account {

struct PlayerAccountSettings {
    std::string backendAddress;  // empty: every back-end call answers with an error
    std::string titleId = "korvane";
};

class PlayerAccount {
public:
    // This peer's account.
    static PlayerAccount& Current();

    PlayerAccount();
    ~PlayerAccount();
    PlayerAccount(const PlayerAccount&) = delete;
    PlayerAccount& operator=(const PlayerAccount&) = delete;

    // Replaces the back-end client at once; replies still due to the old one are dropped.
    void Configure(const PlayerAccountSettings& settings);
    // Until Configure gives an address, every call answers with an error.
    BackendClient& Backend() { return *client_; }
    const std::string& TitleId() const { return settings_.titleId; }

    IPlayGamesClient& PlayGames();
    void SetPlayGames(std::unique_ptr<IPlayGamesClient> client);

    // The menu's pop-up managers unless another sink was set.
    IAccountPopups* Popups() const { return popups_ ? popups_ : menuPopups_.get(); }
    void SetPopups(IAccountPopups* popups) { popups_ = popups; }

    // Set by the news panel while it exists; called at the end of every sign-in.
    std::function<void()> FetchNews;

    // ---- what the account keeps ----
    LoginStatus loginStatus = LoginStatus::NotLogin;
    std::optional<std::string> displayName;
    int avatarID = 0;
    std::optional<UserCombinedInfoType> combined;
    std::optional<std::vector<ItemInstance>> localInventory;
    Engine::Ref<AccountManager> singleton;
    std::string cacheKey = "Tq7mBz29HrKw4nPd0xLs8VcY";

    Utilities::DataSyncEventHandler<LoginStatus> loginStatusHandler;
    Utilities::DataSyncEventHandler<std::string> displayNameHandler;
    Utilities::DataSyncEventHandler<int> avatarIdHandler;
    Utilities::DataSyncEventHandler<PlayerLevelProgress> levelProgressHandler;
    Utilities::DataSyncEventHandler<int> creditsHandler;
    Utilities::DataSyncEventHandler<std::vector<ItemInstance>> inventoryHandler;
    Utilities::DataSyncEventHandler<std::optional<Api::UserAccountInfo>> accountHandler;

private:
    PlayerAccountSettings settings_;
    std::unique_ptr<BackendClient> client_;
    std::unique_ptr<IPlayGamesClient> playGames_;
    IAccountPopups* popups_ = nullptr;
    std::unique_ptr<IAccountPopups> menuPopups_;
};

}  // namespace Korvane::Account
