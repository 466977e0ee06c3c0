#pragma once
// The replication layer of one peer: its server side, its client side and the frame hooks that drive
// them (receive in PreUpdate, send in LateUpdate, synchronised state at the send rate).
#include <cstdint>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/System.h"
#include "netcode/NetworkClient.h"
#include "netcode/NetworkConnection.h"
#include "netcode/NetworkServer.h"

namespace Korvane::Engine {
class Peer;
class SceneObject;
}

namespace Korvane::Netcode {

class NetworkManager;

enum class NetworkMode { Offline, ServerOnly, ClientOnly, Host };

class NetworkSystem final : public Engine::System {
public:
    static constexpr Engine::SystemSlot kSlot = Engine::SystemSlot::Network;

    explicit NetworkSystem(Engine::Peer& peer);
    ~NetworkSystem() override;

    // The peer's network system; its set-up must have added one.
    static NetworkSystem& Of(Engine::Peer& peer);
    static NetworkSystem& Current();

    Engine::Peer& peer() { return peer_; }
    NetworkServer& server() { return server_; }
    NetworkClient& client() { return client_; }
    NetworkMode mode() const;

    NetworkManager* manager = nullptr;  // the peer's live manager (NetworkManager::singleton), or null
    float sendRate = 30;                 // synchronised state sends per second, > 0

    // Packets between the host's server and its own client.
    std::deque<LocalPacket> toServer, toClient;

    // Places for new players (NetworkStartPosition objects).
    std::vector<Engine::Ref<Engine::SceneObject>> startPositions;

    // Objects of the loaded scene that carry a scene id, keyed by it.
    std::map<uint64_t, NetworkIdentity*> sceneObjects;

    void PreUpdate() override;
    void LateUpdate() override;
    void OnSceneLoaded() override;

private:
    Engine::Peer& peer_;
    NetworkServer server_;
    NetworkClient client_;
    double lastStateSend_ = -1e9;
};

// The server-only guard: false, with a warning naming `method`, when no server is active on this peer.
bool ServerActiveOrWarn(std::string_view method);

}  // namespace Korvane::Netcode
