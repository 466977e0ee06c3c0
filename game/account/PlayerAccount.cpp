/*
 * Builds the per-peer account object and manages the clients it owns. Callers should fetch a
 * client through its accessor each time, since Configure and SetPlayGames destroy the previous one
 * and leave old references dangling.
 */
#include "game/account/PlayerAccount.h"

#include "engine/core/Peer.h"
#include "game/account/MenuPopups.h"

namespace Korvane::Account {

PlayerAccount& PlayerAccount::Current() { return Engine::Peer::Current().Statics<PlayerAccount>(); }

PlayerAccount::PlayerAccount()
    : loginStatusHandler([] { return AccountManager::s_LoginStatus(); }),
      displayNameHandler([] { return AccountManager::DisplayName(); }),
      avatarIdHandler([] { return AccountManager::AvatarID(); }),
      levelProgressHandler([] { return AccountManager::LevelProgress(); }),
      creditsHandler([] { return static_cast<int>(AccountManager::Credits()); }),
      inventoryHandler([] { return AccountManager::Inventory(); }),
      accountHandler([] {
          // Before any combined information has arrived the handler yields an empty optional.
          const auto& c = AccountManager::UserCombinedInfo();
          return c ? c->AccountInfo : std::optional<Api::UserAccountInfo>();
      }),
      client_(std::make_unique<BackendClient>(BackendClientOptions{}, Engine::Peer::Current())),
      menuPopups_(std::make_unique<MenuPopups>()) {}

PlayerAccount::~PlayerAccount() = default;

void PlayerAccount::Configure(const PlayerAccountSettings& settings) {
    settings_ = settings;
    client_ = std::make_unique<BackendClient>(BackendClientOptions{settings.backendAddress}, Engine::Peer::Current());
}

IPlayGamesClient& PlayerAccount::PlayGames() {
    // Made on first use, so a client set beforehand is kept. Setting a null client brings the
    // desktop one back on the next call.
    if (!playGames_) playGames_ = std::make_unique<DesktopPlayGamesClient>();
    return *playGames_;
}

void PlayerAccount::SetPlayGames(std::unique_ptr<IPlayGamesClient> client) { playGames_ = std::move(client); }

}  // namespace Korvane::Account
