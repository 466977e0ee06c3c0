#pragma once
// The server side of one peer: connections, message handlers, spawned objects and player objects.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "netcode/NetworkConnection.h"
#include "netcode/NetworkEvents.h"
#include "netcode/NetworkMessages.h"
#include "netcode/Snapshots.h"
#include "netcode/Transport.h"

namespace Korvane::Engine {
class SceneObject;
}

namespace Korvane::Netcode {

class NetworkIdentity;
class NetworkSystem;

// What one remote connection may send, and how long it may stay unauthenticated. A connection that sends
// more is disconnected with a logged reason, so one flooder never slows the others.
struct InboundLimits {
    double messagesPerSecond = 1000;
    double messageBurst = 2000;
    double bytesPerSecond = 256 * 1024;
    double byteBurst = 2 * kMaxMessageBytes;
    double authenticationSeconds = 5;  // from connecting to being accepted
};

class NetworkServer {
public:
    // Peers the transport admits beyond the connection limit, so a full server can still say so.
    static constexpr size_t SpareTransportPeers = 4;
    static constexpr const char* ServerFullReason = "server full";

    InboundLimits inboundLimits;

    using RawHandler = std::function<void(NetworkConnectionToClient&, NetworkReader&)>;

    explicit NetworkServer(NetworkSystem& system) : system_(system), snapshots_(system) {}

    bool active() const { return active_; }
    // Starts the server; with a transport it also listens on `port`. `events` (may be null) hears about
    // connections and scene loads until Shutdown.
    bool Listen(Transport* transport, uint16_t port, size_t maxConnections, ServerEvents* events, std::string& error);
    void Shutdown();
    Transport* transport() const { return transport_; }

    // By rising connection id; walked several times a frame.
    using Connections = std::vector<std::pair<int, std::unique_ptr<NetworkConnectionToClient>>>;
    const Connections& connections() const { return connections_; }
    NetworkConnectionToClient* FindConnection(int connectionId) const;
    // Adds the host's own client (connection id 0) and starts its authentication.
    void AddLocalConnection();
    void RemoveLocalConnection() { RemoveConnection(0); }

    template <NetworkMessage T>
    void RegisterHandler(std::function<void(NetworkConnectionToClient&, T&)> handler, bool requireAuthentication = true) {
        RegisterRaw(T::kId, [handler = std::move(handler)](NetworkConnectionToClient& conn, NetworkReader& r) {
            T message;
            message.Deserialize(r);
            if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes");
            if (r.ok()) handler(conn, message);
        }, requireAuthentication);
    }
    void RegisterRaw(MessageId id, RawHandler handler, bool requireAuthentication);
    void UnregisterHandler(MessageId id);

    // Accepting and rejecting after authentication.
    void Accept(NetworkConnectionToClient& conn);
    void Reject(NetworkConnectionToClient& conn);
    // Closes a connection, logging why; the connection's player and owned objects are destroyed.
    void Disconnect(NetworkConnectionToClient& conn, const std::string& reason);

    // Objects.
    bool Spawn(Engine::SceneObject* object, NetworkConnectionToClient* owner = nullptr);
    // Destroys the object on the server and on every client.
    void Destroy(Engine::SceneObject* object);
    bool AddPlayerForConnection(NetworkConnectionToClient& conn, Engine::SceneObject* player);
    // The old player stays spawned; it keeps the connection's authority only when asked.
    bool ReplacePlayerForConnection(NetworkConnectionToClient& conn, Engine::SceneObject* player, bool keepAuthority = false);
    void DestroyPlayerForConnection(NetworkConnectionToClient& conn);
    void SetClientReady(NetworkConnectionToClient& conn);
    void SetClientNotReady(NetworkConnectionToClient& conn);
    void SetAllClientsNotReady();
    // Spawns the scene's objects that carry a scene id and are not spawned yet.
    void SpawnSceneObjects();
    // A scene finished loading on this peer: its objects are spawned, then the events hear of it.
    void OnSceneLoaded();
    // By rising net id; looked up for every command and move, and walked every tick.
    using SpawnedObjects = std::vector<std::pair<uint32_t, NetworkIdentity*>>;
    const SpawnedObjects& spawned() const { return spawned_; }
    NetworkIdentity* FindSpawned(uint32_t netId) const;

    template <NetworkMessage T>
    void SendToReady(const T& message, Channel channel = Channel::Reliable) {
        for (auto& [id, conn] : connections_)
            if (conn->isReady) conn->Send(message, channel);
    }
    template <NetworkMessage T>
    void SendToAuthenticated(const T& message, Channel channel = Channel::Reliable, bool includeLocal = true) {
        for (auto& [id, conn] : connections_)
            if (conn->isAuthenticated && (includeLocal || !conn->isLocal())) conn->Send(message, channel);
    }

    // Frame work, called by the network system.
    void ProcessLocal();
    // Sends the state changes of the objects queued since the last call, by rising net id.
    void SendDirtyState();
    // A component of the spawned object `netId` has state to send (it turned dirty); duplicates are fine.
    void QueueStateChange(uint32_t netId) { stateChanged_.push_back(netId); }
    ServerSnapshots& snapshots() { return snapshots_; }
    void Flush();

    // Called by NetworkIdentity when a spawned object goes away by other means (scene load, Destroy).
    void OnIdentityDestroyed(NetworkIdentity& identity);
    // To `only` when given, else to every ready connection but `except`.
    void SendRpc(NetworkIdentity& identity, const RpcMessage& message, Channel channel, NetworkConnection* only,
                 NetworkConnection* except);

private:
    void OnTransportConnected(int connectionId);
    void OnTransportData(int connectionId, std::span<const uint8_t> packet, Channel channel);
    void OnTransportDisconnected(int connectionId);
    void StartConnection(std::unique_ptr<NetworkConnectionToClient> conn);
    void HandlePacket(NetworkConnectionToClient& conn, std::span<const uint8_t> packet, Channel channel);
    void RemoveConnection(int connectionId);
    // Tells the client why, then closes the transport's connection.
    void CloseWithReason(NetworkConnectionToClient& conn, const std::string& reason);
    // Whether the packet fits the connection's inbound budget; disconnects it when not.
    bool TakeInboundBudget(NetworkConnectionToClient& conn, size_t bytes, size_t messages);
    void DropUnauthenticated();
    double Now() const;
    void RegisterLayerHandlers();
    void HandleCommand(NetworkConnectionToClient& conn, const RemoteCallView& message, Channel channel);
    void SendSpawn(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void SpawnAll(NetworkConnectionToClient& conn);

    struct Handler {
        // Shared, so the one running stays alive when it unregisters itself, without a copy per message.
        std::shared_ptr<const RawHandler> handler;
        bool requireAuthentication = true;
    };

    NetworkSystem& system_;
    ServerEvents* events_ = nullptr;
    bool active_ = false;
    Transport* transport_ = nullptr;
    size_t maxConnections_ = 16;
    Connections connections_;
    std::vector<std::pair<MessageId, Handler>> handlers_;  // by rising id, looked up for every message
    SpawnedObjects spawned_;
    uint32_t nextNetId_ = 1;
    std::vector<FramedMessage> framed_;  // HandlePacket's, lent out while it runs
    ClientMoveMessage moveMessage_;      // the client move handler's, lent out while it runs
    Channel currentChannel_ = Channel::Reliable;
    // The net ids QueueStateChange heard of, and SendDirtyState's copy of them while it sends.
    std::vector<uint32_t> stateChanged_;
    std::vector<uint32_t> stateSending_;
    std::vector<NetworkConnectionToClient*> stateReceivers_;  // the ready remote connections, found once a call
    NetworkWriter stateBytes_;  // SendDirtyState's: one object's message
    MessageBatch stateMessages_;  // SendDirtyState's: the call's messages, framed once for every receiver
    ServerSnapshots snapshots_;
};

}  // namespace Korvane::Netcode
