/*
 * Turns sign-in results into log names and gives the desktop client its answers, which are posted
 * to the peer and not called directly, so a caller is never re-entered from within its own
 * request.
 */
#include "game/account/PlayGamesClient.h"

#include "engine/core/Peer.h"

namespace Korvane::Account {

const char* Name(SignInStatus status) {
    switch (status) {
        case SignInStatus::Success: return "Success";
        case SignInStatus::AlreadyInProgress: return "AlreadyInProgress";
        case SignInStatus::Canceled: return "Canceled";
        case SignInStatus::NotAvailable: return "NotAvailable";
        case SignInStatus::NetworkError: return "NetworkError";
        case SignInStatus::InternalError: return "InternalError";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it is reported as
    // an internal error.
    return "InternalError";
}

void DesktopPlayGamesClient::Authenticate(bool, std::function<void(SignInStatus)> done) {
    // Answered on a later frame, as a real client would.
    Engine::Peer::Current().Post([done = std::move(done)] {
        if (done) done(SignInStatus::NotAvailable);
    });
}

void DesktopPlayGamesClient::RequestServerSideAccess(bool, std::function<void(const std::string&)> done) {
    Engine::Peer::Current().Post([done = std::move(done)] {
        if (done) done("");
    });
}

}  // namespace Korvane::Account
