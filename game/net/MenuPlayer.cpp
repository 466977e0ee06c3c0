/*
 * Carries a player's name from its owner to the server and on to the banners. The owner sends it
 * by command, the server bounds it and stores it in the SyncVar, and the hook rewrites the banner
 * text. Name and banner may come in either order: ShowName does nothing without a banner, and
 * CreateBanner calls it once there is one.
 */
#include "game/net/MenuPlayer.h"

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "game/account/AccountManager.h"
#include "game/net/MultiplayerLobby.h"
#include "game/util/PlayerNameRule.h"

namespace Korvane {

using Netcode::Channel;
using Netcode::Remote;
using Netcode::RemoteCallKind;

namespace {
const Remote<&MenuPlayer::UserCode_CmdSetName> CmdSetNameCall{"MenuPlayer.CmdSetName", RemoteCallKind::Command,
                                                              Channel::Reliable};

Engine::Routine CreateBannerLater(MenuPlayer* self) {
    co_await Engine::Wait::Seconds(MenuPlayer::BannerDelay);
    self->CreateBanner();
}
}  // namespace

void MenuPlayer::Start() { StartRoutine(CreateBannerLater(this)); }

void MenuPlayer::OnStartLocalPlayer() { CmdSetName(Account::AccountManager::DisplayName()); }

void MenuPlayer::OnDestroy() {
    // The banner is created under the lobby's banner root, not under this object, so it has to be
    // destroyed separately.
    if (BannerObj) Engine::Object::Destroy(BannerObj.get());
}

void MenuPlayer::CreateBanner() {
    auto* lobby = MultiplayerLobby::Singleton();
    // A second call keeps the existing banner, and without a lobby none is made.
    if (lobby == nullptr || BannerObj) return;
    Engine::SceneObject* banner = lobby->InstantiatePlayerBanner();
    if (banner == nullptr) return;
    BannerObj = banner;
    ShowName();
}

void MenuPlayer::OnNameUpdated(const std::string&, const std::string&) { ShowName(); }

void MenuPlayer::ShowName() {
    if (!BannerObj) return;
    auto* banner = BannerObj->GetComponent<MenuPlayerBanner>();
    if (banner && banner->NameUI) banner->NameUI->SetText(BoundedPlayerName(PlayerName.value()));
}

void MenuPlayer::CmdSetName(std::string playerName) { CmdSetNameCall.Send(this, playerName); }

void MenuPlayer::UserCode_CmdSetName(std::string playerName) { PlayerName = BoundedPlayerName(playerName); }

}  // namespace Korvane
