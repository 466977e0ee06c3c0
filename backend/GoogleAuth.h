#pragma once
// Google sign-in: the game's server authentication code is exchanged at the OAuth 2.0 token endpoint,
// and the returned ID token is checked (RS256 signature against the key set, issuer, audience, expiry).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Korvane::Backend {

struct GoogleAuthConfig {
    std::string TokenEndpoint = "https://oauth2.googleapis.com/token";
    std::string JwksUrl = "https://www.googleapis.com/oauth2/v3/certs";
    std::string ClientId;      // the web client id of the game; empty disables Google sign-in
    std::string ClientSecret;  // a setting, never logged
    std::string RedirectUri;   // empty for codes obtained by Play Games
    std::vector<std::string> Issuers = {"https://accounts.google.com", "accounts.google.com"};
    std::int64_t ClockSkewSeconds = 60;
    int TimeoutSeconds = 10;
};

struct GoogleIdentity {
    std::string Subject;  // the stable Google account id
    std::string Email;
};

class GoogleAuth {
public:
    GoogleAuth(GoogleAuthConfig config, std::function<std::int64_t()> clock);
    ~GoogleAuth();

    bool Enabled() const { return !config_.ClientId.empty(); }

    // The identity behind `code`, or none with `reason` set (the reason never contains the code).
    std::optional<GoogleIdentity> Verify(const std::string& code, std::string& reason);

    // Verifies an ID token alone; used by Verify after the exchange.
    std::optional<GoogleIdentity> VerifyIdToken(const std::string& idToken, std::string& reason);

private:
    struct Keys;
    GoogleAuthConfig config_;
    std::function<std::int64_t()> clock_;
    std::unique_ptr<Keys> keys_;
};

}  // namespace Korvane::Backend
