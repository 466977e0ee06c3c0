/*
 * Passes an information pop-up to the first outlet that is available, with the installed handler
 * kept separately for each peer.
 */
#include "game/net/InfoPopupChannel.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/menu/CenterPopupManager.h"

namespace Korvane {
namespace {
struct PopupState {
    InfoPopupChannel::Handler handler;
};
}  // namespace

void InfoPopupChannel::PopupInfo(const std::string& title, const std::string& description) {
    auto& state = Engine::Peer::Current().Statics<PopupState>();
    if (state.handler) state.handler(title, description);
    else if (auto* window = UI::Popup::CenterPopupManager::Singleton()) window->PopupInfo(title, description);
    else Engine::Log::Info("Popup \"" + title + "\": " + description);
}

void InfoPopupChannel::SetHandler(Handler handler) {
    // This replaces any earlier handler, and only for the peer that is current during this call.
    Engine::Peer::Current().Statics<PopupState>().handler = std::move(handler);
}

}  // namespace Korvane
