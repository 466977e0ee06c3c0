/*
 * Drives one peer's server and client sides each frame. Receiving comes first, in PreUpdate:
 * transports are polled, then both sides process local traffic. LateUpdate runs the client before
 * the server sends its state, and flushes last.
 */
#include "netcode/NetworkSystem.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkIdentity.h"

namespace Korvane::Netcode {

// The queues and object tables are declared before both sides, so they are built earlier and
// outlive them.
NetworkSystem::NetworkSystem(Engine::Peer& peer) : peer_(peer), server_(*this), client_(*this) {}

NetworkSystem::~NetworkSystem() = default;

NetworkSystem& NetworkSystem::Of(Engine::Peer& peer) {
    return peer.RequireSystem<NetworkSystem>();
}

NetworkSystem& NetworkSystem::Current() { return Of(Engine::Peer::Current()); }

NetworkMode NetworkSystem::mode() const {
    bool server = server_.active(), client = client_.active();
    if (server && client) return NetworkMode::Host;
    if (server) return NetworkMode::ServerOnly;
    if (client) return NetworkMode::ClientOnly;
    return NetworkMode::Offline;
}

void NetworkSystem::PreUpdate() {
    Transport* serverTransport = server_.active() ? server_.transport() : nullptr;
    if (serverTransport) serverTransport->Poll();
    Transport* clientTransport = client_.active() ? client_.transport() : nullptr;
    // A transport shared by both sides is polled just once a frame.
    if (clientTransport && clientTransport != serverTransport) clientTransport->Poll();
    server_.ProcessLocal();
    client_.ProcessLocal();
}

void NetworkSystem::LateUpdate() {
    client_.LateUpdate();
    if (server_.active()) {
        double now = peer_.time().unscaledTime;
        // At sendRate 30 the gap is about 0.033 s; 1e-9 absorbs rounding, and the 0.001 floor
        // avoids dividing by zero. Late sends are not made up, since the next gap counts from now.
        if (now - lastStateSend_ >= 1.0 / std::max(sendRate, 0.001f) - 1e-9) {
            lastStateSend_ = now;
            server_.SendDirtyState();
        }
        server_.Flush();
    }
    client_.Flush();
}

void NetworkSystem::OnSceneLoaded() {
    if (server_.active()) {
        server_.OnSceneLoaded();
    } else {
        // Without an active server, scene objects that have no net id yet are switched off.
        for (auto& [sceneId, identity] : sceneObjects)
            if (identity->netId() == 0 && identity->sceneObject().activeSelf()) identity->sceneObject().SetActive(false);
    }
    client_.OnSceneLoaded();
}

bool ServerActiveOrWarn(std::string_view method) {
    auto* peer = Engine::Peer::CurrentOrNull();
    if (peer && NetworkSystem::Of(*peer).server().active()) return true;
    Engine::Log::Warning("[Server] function '" + std::string(method) + "' called when server was not active");
    return false;
}

}  // namespace Korvane::Netcode
