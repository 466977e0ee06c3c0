#pragma once
// What the account code talks to, one set per peer: the back-end client (to a configured address, or
// to the embedded back-end when none is configured), the Play Games client, the pop-up windows and
// the news feed's fetch.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/account/BackendClient.h"
#include "game/account/PlayGamesClient.h"

namespace Korvane::Account {

class EmbeddedBackend;

// The windows the account shows; the menu's pop-up managers implement it.
class IAccountPopups {
public:
    virtual ~IAccountPopups() = default;
    // The small notification that closes itself after `seconds`.
    virtual void ShowNotification(const std::string& title, const std::string& text, float seconds) = 0;
    // The one-button window.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
};

struct AccountServicesSettings {
    std::string backendAddress;         // empty: start the embedded back-end
    std::filesystem::path dataFolder;   // the embedded back-end's database lives here
    std::filesystem::path backendAssets;  // assets/backend/
    std::string titleId = "korvane";
};

class AccountServices {
public:
    // This peer's services.
    static AccountServices& Current();

    AccountServices();
    ~AccountServices();

    // Replaces the back-end client. With no address, starts (or keeps) the embedded back-end; when that
    // fails the error is logged and every call answers with an error.
    void Configure(const AccountServicesSettings& settings);
    // The client; configured on first use from $KORVANE_BACKEND_URL (embedded when unset), the user's
    // data folder and the assets folder.
    BackendClient& Backend();
    const std::string& TitleId() const { return settings_.titleId; }

    IPlayGamesClient& PlayGames();
    void SetPlayGames(std::unique_ptr<IPlayGamesClient> client);

    // The menu's pop-up managers unless another sink was set.
    IAccountPopups* Popups() const { return popups_ ? popups_ : menuPopups_.get(); }
    void SetPopups(IAccountPopups* popups) { popups_ = popups; }

    // Set by the news panel while it exists; called at the end of every sign-in.
    std::function<void()> FetchNews;

private:
    AccountServicesSettings settings_;
    bool configured_ = false;
    std::unique_ptr<EmbeddedBackend> embedded_;
    std::unique_ptr<BackendClient> client_;
    std::unique_ptr<IPlayGamesClient> playGames_;
    IAccountPopups* popups_ = nullptr;
    std::unique_ptr<IAccountPopups> menuPopups_;
};

}  // namespace Korvane::Account
