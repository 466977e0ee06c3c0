#include "game/net/LoadingScreenManager.h"

#include "engine/core/Peer.h"

namespace Korvane::UI {
namespace {
struct LoadingScreenState {
    LoadingScreenManager* singleton = nullptr;
};
}  // namespace

LoadingScreenManager* LoadingScreenManager::singleton() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? peer->Statics<LoadingScreenState>().singleton : nullptr;
}

void LoadingScreenManager::Awake() { sceneObject().peer().Statics<LoadingScreenState>().singleton = this; }

void LoadingScreenManager::OnDestroy() {
    auto& state = sceneObject().peer().Statics<LoadingScreenState>();
    if (state.singleton == this) state.singleton = nullptr;
}

void LoadingScreenManager::Open(const std::string& title, const std::string& subTitle, const std::string& sprite) {
    Title = title;
    SubTitle = subTitle;
    Background = sprite;
    if (root) root->SetActive(true);
}

void LoadingScreenManager::Close() {
    if (root) root->SetActive(false);
}

}  // namespace Korvane::UI
