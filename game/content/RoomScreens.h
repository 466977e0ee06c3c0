#pragma once
// The menu's room pages (Host: create a room or play alone; Join: by address or from the LAN list) and the
// lobby that covers the menu while a game is set up.
#include <functional>
#include <memory>

#include "netcode/Transport.h"

namespace Korvane::Engine::Ui {
class PageGroup;
}

namespace Korvane::Content {

inline constexpr const char* kMenuPlayerTemplate = "MenuPlayer";
inline constexpr uint64_t kLobbySceneId = 0x4C6F626279;  // the lobby's networked scene object

struct RoomTransports {
    std::function<std::unique_ptr<Netcode::Transport>()> lan;  // what rooms are hosted and joined over
};

void RegisterMenuPlayerTemplate();
// Pages "Host" and "Join" of `group`.
void BuildRoomPages(Engine::Ui::PageGroup* group, const RoomTransports& transports);
// The lobby canvas: a networked scene object, shown while a host or client runs.
void BuildLobby();

}  // namespace Korvane::Content
