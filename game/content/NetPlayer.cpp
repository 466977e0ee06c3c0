/*
 * Names the player on the server: connection 3 gives "Player 3", no connection just "Player".
 */
#include "game/content/NetPlayer.h"

#include "netcode/NetworkConnection.h"

namespace Korvane::Content {

void NetPlayer::OnStartServer() {
    auto* owner = connectionToClient();
    PlayerName = owner ? "Player " + std::to_string(owner->connectionId) : "Player";
}

}  // namespace Korvane::Content
