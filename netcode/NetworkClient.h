#pragma once
// The client side of one peer: its connection to the server, message handlers and the objects the
// server spawned here.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "netcode/NetworkConnection.h"
#include "netcode/NetworkEvents.h"
#include "netcode/NetworkMessages.h"
#include "netcode/Transport.h"

namespace Korvane::Netcode {

class NetworkIdentity;
class NetworkSystem;

class NetworkClient {
public:
    using RawHandler = std::function<void(NetworkReader&)>;

    explicit NetworkClient(NetworkSystem& system) : system_(system) {}

    bool active() const { return active_; }
    bool isConnected() const { return connected_; }
    bool isHost() const { return connection_ && connection_->isLocal(); }
    bool ready() const { return ready_; }
    NetworkConnectionToServer* connection() const { return connection_.get(); }
    NetworkIdentity* localPlayer() const;
    // Why the server said it closed the connection ("server full"); "" when it said nothing.
    const std::string& serverReason() const { return serverReason_; }

    // `events` (may be null) hears about the connection and scene changes until Shutdown.
    bool Connect(Transport* transport, const std::string& host, uint16_t port, ClientEvents* events, std::string& error);
    // The host's own client, connected through the local queues.
    void ConnectLocal(ClientEvents* events);
    // The transport of a remote connection; null on the host's own client.
    Transport* transport() const { return transport_; }
    // Leaves the server (if connected) and forgets every spawned object.
    void Shutdown();

    // Both wait until no scene load is pending, then go out with the frame's messages.
    void Ready();
    void AddPlayer();
    bool loadingScene() const { return loadingScene_; }

    template <NetworkMessage T>
    void RegisterHandler(std::function<void(T&)> handler, bool requireAuthentication = true) {
        RegisterRaw(T::kId, [handler = std::move(handler)](NetworkReader& r) {
            T message;
            message.Deserialize(r);
            if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes");
            if (r.ok()) handler(message);
        }, requireAuthentication);
    }
    void RegisterRaw(MessageId id, RawHandler handler, bool requireAuthentication);
    void UnregisterHandler(MessageId id) { handlers_.erase(id); }

    template <NetworkMessage T>
    void Send(const T& message, Channel channel = Channel::Reliable) {
        if (connection_) connection_->Send(message, channel);
    }

    // After authentication.
    void Accept();
    void Reject();
    // Leaves the server, logging why, as if the connection had been lost.
    void Disconnect(const std::string& reason);

    const std::map<uint32_t, NetworkIdentity*>& spawned() const { return spawned_; }
    NetworkIdentity* FindSpawned(uint32_t netId) const;

    // Frame work, called by the network system.
    void ProcessLocal();
    void LateUpdate();
    void Flush();
    void OnSceneLoaded();
    void OnIdentityDestroyed(NetworkIdentity& identity);

private:
    void OnTransportConnected();
    void OnTransportData(std::span<const uint8_t> packet, Channel channel);
    void OnTransportDisconnected();
    void HandlePacket(std::span<const uint8_t> packet, Channel channel);
    void HandleConnected();
    void HandleDisconnected();
    void RegisterLayerHandlers();
    void HandleSpawn(SpawnMessage& message);
    void HandleScene(SceneMessage& message);
    void HandleRpc(RpcMessage& message, Channel channel, NetworkReader& outer);
    void FinishSceneChange();

    struct Handler {
        RawHandler handler;
        bool requireAuthentication = true;
    };

    NetworkSystem& system_;
    ClientEvents* events_ = nullptr;
    bool active_ = false;
    bool connected_ = false;
    bool ready_ = false;
    bool wantReady_ = false;
    bool wantAddPlayer_ = false;
    bool loadingScene_ = false;
    std::unique_ptr<NetworkConnectionToServer> connection_;
    Transport* transport_ = nullptr;
    std::map<MessageId, Handler> handlers_;
    std::map<uint32_t, NetworkIdentity*> spawned_;
    std::vector<FramedMessage> framed_;
    Channel currentChannel_ = Channel::Reliable;
    bool disconnecting_ = false;
    std::string serverReason_;
};

}  // namespace Korvane::Netcode
