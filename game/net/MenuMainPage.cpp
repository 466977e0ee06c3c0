#include "game/net/MenuMainPage.h"

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::UI {
namespace {
struct MainPageState {
    MenuMainPage* instance = nullptr;
};
}  // namespace

MenuMainPage* MenuMainPage::SingletonInstance() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? peer->Statics<MainPageState>().instance : nullptr;
}

void MenuMainPage::Start() {
    auto& peer = sceneObject().peer();
    peer.Statics<MainPageState>().instance = this;
    // Back in the menu while a lobby runs, the lobby stays in front.
    sceneObject().SetActive(Netcode::NetworkSystem::Of(peer).mode() == Netcode::NetworkMode::Offline);
}

void MenuMainPage::OnDestroy() {
    auto& state = sceneObject().peer().Statics<MainPageState>();
    if (state.instance == this) state.instance = nullptr;
}

}  // namespace Korvane::UI
