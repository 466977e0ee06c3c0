#pragma once
// The Google Play Games sign-in client the account manager talks to. Answers arrive on the main thread.
// On desktop there is no Play Games: DesktopPlayGamesClient answers every authentication with
// NotAvailable (a browser sign-in can replace it later).
#include <functional>
#include <string>

namespace Korvane::Account {

enum class SignInStatus { Success, AlreadyInProgress, Canceled, NotAvailable, NetworkError, InternalError };
const char* Name(SignInStatus status);

class IPlayGamesClient {
public:
    virtual ~IPlayGamesClient() = default;
    // Scopes to request ("profile"), whether to ask for a server authentication code, and debug logging.
    virtual void Configure(const std::string& scope, bool requestServerAuthCode, bool forceRefresh, bool debugLog) = 0;
    virtual void Activate() = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual void SignOut() = 0;
    // promptAlways: show the account chooser every time; otherwise at most once.
    virtual void Authenticate(bool promptAlways, std::function<void(SignInStatus)> done) = 0;
    // The server authentication code of the signed-in Google account (empty when there is none).
    virtual void RequestServerSideAccess(bool forceRefresh, std::function<void(const std::string& code)> done) = 0;
};

class DesktopPlayGamesClient final : public IPlayGamesClient {
public:
    void Configure(const std::string&, bool, bool, bool) override {}
    void Activate() override {}
    bool IsAuthenticated() const override { return false; }
    void SignOut() override {}
    void Authenticate(bool promptAlways, std::function<void(SignInStatus)> done) override;
    void RequestServerSideAccess(bool forceRefresh, std::function<void(const std::string&)> done) override;
};

}  // namespace Korvane::Account
