/*
 * Builds and hands out one peer's account services. Configure picks the address, starts or stops
 * the embedded back-end to match, and then makes a new client. Backend configures itself on first
 * use, and PlayGames likewise makes its client when first asked.
 */
#include "game/account/AccountServices.h"

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/platform/DeviceInfo.h"
#include "game/account/EmbeddedBackend.h"
#include "game/account/MenuPopups.h"

namespace Korvane::Account {

AccountServices& AccountServices::Current() { return Engine::Peer::Current().Statics<AccountServices>(); }

AccountServices::AccountServices() : menuPopups_(std::make_unique<MenuPopups>()) {}

AccountServices::~AccountServices() {
    client_.reset();  // calls in flight finish before the service they talk to stops
    embedded_.reset();
}

void AccountServices::Configure(const AccountServicesSettings& settings) {
    settings_ = settings;
    configured_ = true;
    // The old client goes first, because the embedded back-end it may be using can be stopped
    // below.
    client_.reset();
    std::string address = settings.backendAddress;
    if (address.empty()) {
        try {
            // A back-end that is already running keeps the folders it was started with.
            if (!embedded_) {
                embedded_ = EmbeddedBackend::Start({settings.dataFolder / "backend.db", settings.backendAssets});
                Engine::Log::Info("Embedded back-end started at " + embedded_->BaseUrl());
            }
            address = embedded_->BaseUrl();
        } catch (const std::exception& e) {
            // The address stays empty, yet a client is still made below, so Backend has an object
            // to return.
            Engine::Log::Error(std::string("The embedded back-end could not start: ") + e.what());
        }
    } else {
        embedded_.reset();
    }
    client_ = std::make_unique<BackendClient>(BackendClientOptions{address}, Engine::Peer::Current());
}

BackendClient& AccountServices::Backend() {
    if (!configured_) {
        AccountServicesSettings defaults;
        if (const char* url = std::getenv("KORVANE_BACKEND_URL")) defaults.backendAddress = url;
        defaults.dataFolder = Engine::UserDataFolder();
        defaults.backendAssets = Engine::Resources::AssetsRoot() / "backend";
        Configure(defaults);
    }
    return *client_;
}

IPlayGamesClient& AccountServices::PlayGames() {
    if (!playGames_) playGames_ = std::make_unique<DesktopPlayGamesClient>();
    return *playGames_;
}

// Destroys the previous client, so references from PlayGames end here; passing null makes the next
// PlayGames call create the desktop client.
void AccountServices::SetPlayGames(std::unique_ptr<IPlayGamesClient> client) { playGames_ = std::move(client); }

}  // namespace Korvane::Account
