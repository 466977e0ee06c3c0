/*
 * Fills and shows the loading screen, and finds the map pictures that it and the lobby display.
 * The current screen and the picture cache share a per-peer record, so loaded pictures outlast the
 * screen, which goes away with its scene.
 */
#include "game/net/LoadingScreenManager.h"

#include <filesystem>
#include <map>

#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/render/Texture.h"

namespace Korvane::UI {
namespace {
struct LoadingScreenState {
    LoadingScreenManager* singleton = nullptr;
    std::map<std::string, Engine::Ui::Sprite> pictures;
};
}  // namespace

LoadingScreenManager* LoadingScreenManager::singleton() {
    auto* peer = Engine::Peer::CurrentOrNull();
    return peer ? peer->Statics<LoadingScreenState>().singleton : nullptr;
}

Engine::Ui::Sprite LoadingScreenManager::PictureNamed(const std::string& name) {
    auto& pictures = Engine::Peer::Current().Statics<LoadingScreenState>().pictures;
    if (auto it = pictures.find(name); it != pictures.end()) return it->second;
    Engine::Ui::Sprite sprite;
    // Names come from the map catalogue; only plain names are looked up.
    bool plain = !name.empty() && name.find_first_of("/\\.") == std::string::npos;
    // With an error code, a failed file check counts as "no such file" instead of throwing.
    std::error_code ec;
    if (plain && std::filesystem::is_regular_file(Engine::Resources::AssetsRoot() / "pictures" / (name + ".png"), ec))
        sprite = Engine::Ui::Sprite::FromTexture(Engine::Texture::LoadAsset("pictures/" + name + ".png"), name);
    // The empty sprite is stored too, so a missing picture costs one disk check per peer. "Dust"
    // looks for pictures/Dust.png, while "Dust.png" or "maps/Dust" is stored as empty without a
    // check.
    pictures.emplace(name, sprite);
    return sprite;
}

void LoadingScreenManager::Awake() { sceneObject().peer().Statics<LoadingScreenState>().singleton = this; }

void LoadingScreenManager::OnDestroy() {
    auto& state = sceneObject().peer().Statics<LoadingScreenState>();
    // A newer screen may already have registered itself, so the slot is cleared only while it
    // still points here.
    if (state.singleton == this) state.singleton = nullptr;
}

void LoadingScreenManager::Open(const std::string& title, const std::string& subTitle, const Engine::Ui::Sprite& sprite) {
    if (Title) Title->SetText(title);
    if (SubTitle) SubTitle->SetText(subTitle);
    if (Background) Background->sprite = sprite;
    if (root) root->SetActive(true);
}

void LoadingScreenManager::Close() {
    if (root) root->SetActive(false);
}

}  // namespace Korvane::UI
