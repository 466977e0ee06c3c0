/*
 * Admits connections, routes their framed messages to handlers and replicates spawned objects to
 * clients. Transport callbacks and the host's local queue both lead into HandlePacket, which
 * charges the sender's budget, unpacks the packet and calls the handler registered for each
 * message id. A connection passes through StartConnection, Accept and SetClientReady, and spawns,
 * RPCs and state go out only to ready ones. Spawning sends an object's full state; later changes
 * queue its net id, and SendDirtyState turns the queue into deltas. Handlers and events can call
 * back into the server, so connections are looked up again by id after such calls.
 */
#include "netcode/NetworkServer.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/SortedPairs.h"

namespace Korvane::Netcode {

using Engine::Log;

namespace {

// Full state of an object: per component, in order: uint32 byte count | the component's full state.
void WriteObjectFull(NetworkIdentity& identity, NetworkWriter& w) {
    for (auto* b : identity.behaviours()) {
        const size_t part = w.BeginBytes();
        b->SerializeFull(w);
        w.EndBytes(part);
    }
}

// Delta of an object: per dirty component, in order: byte index | uint32 byte count | the component's delta.
bool WriteObjectDelta(NetworkIdentity& identity, NetworkWriter& w) {
    // Stays false when no component was dirty, which tells SendDirtyState that there is no message
    // to send. The dirty bits are left set here; the caller clears them.
    bool any = false;
    const auto& list = identity.behaviours();
    for (size_t i = 0; i < list.size(); ++i) {
        // Clean components are skipped, so position alone can't identify a component and its index
        // is written. With three components of which only the second is dirty, the output is index
        // 1, its byte count and its delta.
        if (list[i]->syncDirtyBits() == 0) continue;
        w.WriteByte(static_cast<uint8_t>(i));
        const size_t part = w.BeginBytes();
        list[i]->SerializeDelta(w);
        w.EndBytes(part);
        any = true;
    }
    return any;
}

}  // namespace

bool NetworkServer::Listen(Transport* transport, uint16_t port, size_t maxConnections, ServerEvents* events,
                           std::string& error) {
    if (active_) {
        error = "server already active";
        return false;
    }
    transport_ = transport;
    events_ = events;
    maxConnections_ = maxConnections;
    if (transport_) {
        // With a limit of 16 the transport admits 20 peers, so a 17th can still connect and be
        // told ServerFullReason by OnTransportConnected.
        transport_->SetServerPeerLimit(maxConnections + SpareTransportPeers);
        // The callbacks are in place before ServerStart, so an event raised as soon as the
        // transport runs finds its receiver. A failed start takes them out again and leaves
        // active_ false, so Listen can be called again.
        transport_->OnServerConnected = [this](int id) { OnTransportConnected(id); };
        transport_->OnServerData = [this](int id, std::span<const uint8_t> p, Channel c) { OnTransportData(id, p, c); };
        transport_->OnServerDisconnected = [this](int id) { OnTransportDisconnected(id); };
        if (!transport_->ServerStart(port, error)) {
            transport_->OnServerConnected = nullptr;
            transport_->OnServerData = nullptr;
            transport_->OnServerDisconnected = nullptr;
            transport_ = nullptr;
            events_ = nullptr;
            return false;
        }
    }
    active_ = true;
    // Needed on every Listen, because Shutdown empties the handler table.
    RegisterLayerHandlers();
    return true;
}

// Connections are closed here directly rather than through RemoveConnection, so OnServerDisconnect
// isn't raised for them. nextNetId_ is not reset, so objects spawned after another Listen continue
// the numbering.
void NetworkServer::Shutdown() {
    if (!active_) return;
    for (auto& [id, conn] : connections_)
        if (!conn->isLocal() && transport_) {
            conn->Flush();
            transport_->ServerDisconnect(id);
        }
    connections_.clear();
    // Spawned objects end with the server; scene objects wait, inactive, for the next spawn.
    auto spawned = spawned_;
    // Emptied before the identities are stopped: a call back into OnIdentityDestroyed then finds
    // no entry and returns, and the walk below runs over a copy that such calls can't change.
    spawned_.clear();
    for (auto& [netId, identity] : spawned) identity->StopOnServer();
    if (transport_) {
        transport_->ServerStop();
        transport_->OnServerConnected = nullptr;
        transport_->OnServerData = nullptr;
        transport_->OnServerDisconnected = nullptr;
    }
    transport_ = nullptr;
    handlers_.clear();
    stateChanged_.clear();
    snapshots_.Reset();
    system_.toServer.clear();
    events_ = nullptr;
    active_ = false;
}

NetworkConnectionToClient* NetworkServer::FindConnection(int connectionId) const {
    auto it = FindByKey(connections_, connectionId);
    return it == connections_.end() ? nullptr : it->second.get();
}

NetworkIdentity* NetworkServer::FindSpawned(uint32_t netId) const {
    auto it = FindByKey(spawned_, netId);
    return it == spawned_.end() ? nullptr : it->second;
}

// Registering an id again replaces its handler. A replaced handler that is still running survives,
// because HandlePacket holds its own share of it.
void NetworkServer::RegisterRaw(MessageId id, RawHandler handler, bool requireAuthentication) {
    InsertOrAssign(handlers_, id, Handler{std::make_shared<const RawHandler>(std::move(handler)), requireAuthentication});
}

void NetworkServer::UnregisterHandler(MessageId id) { EraseKey(handlers_, id); }

void NetworkServer::RegisterLayerHandlers() {
    // With events attached, readiness is their decision: nothing is spawned for the client until
    // they call SetClientReady. Without events the client becomes ready at once.
    RegisterHandler<ReadyMessage>([this](NetworkConnectionToClient& conn, ReadyMessage&) {
        if (events_) events_->OnServerReady(conn);
        else SetClientReady(conn);
    });
    RegisterHandler<AddPlayerMessage>([this](NetworkConnectionToClient& conn, AddPlayerMessage&) {
        if (events_) events_->OnServerAddPlayer(conn);
    });
    // The channel isn't part of a RawHandler's parameters, so HandlePacket leaves it in
    // currentChannel_ for HandleCommand to check.
    RegisterRaw(CommandMessage::kId, [this](NetworkConnectionToClient& conn, NetworkReader& r) {
        RemoteCallView command;  // read in place: a command's arguments are not copied out of its packet
        command.Deserialize(r);
        if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes");
        if (r.ok()) HandleCommand(conn, command, currentChannel_);
    }, true);
    RegisterRaw(ClientMoveMessage::kId, [this](NetworkConnectionToClient& conn, NetworkReader& r) {
        // The last message's storage, lent out while one is handled: a steady stream of moves allocates nothing.
        ClientMoveMessage message = std::move(moveMessage_);
        message.Deserialize(r);
        if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes");
        // Moves from a connection that isn't ready are still parsed, so malformed ones still end
        // the connection, but well-formed ones are dropped.
        if (r.ok() && conn.isReady) snapshots_.ReceiveClientMove(conn, message);
        if (message.moves.capacity() > moveMessage_.moves.capacity()) moveMessage_ = std::move(message);
    }, true);
    RegisterHandler<RpcMessage>([](NetworkConnectionToClient&, RpcMessage& m) {
        const RemoteCall* call = RemoteCalls::Find(m.functionHash);
        std::string name = call ? call->name : std::to_string(m.functionHash);
        bool target = call && call->kind == RemoteCallKind::TargetRpc;
        Log::Error((target ? "TargetRPC " : "RPC ") + name + " called on server.");
    });
}

void NetworkServer::OnTransportConnected(int connectionId) {
    size_t remote = 0;
    // The host's own client doesn't use up a place. With a limit of 16, the connection that
    // arrives when 16 remote ones are present is refused.
    for (auto& [id, conn] : connections_) remote += conn->isLocal() ? 0 : 1;
    if (remote >= maxConnections_) {
        Log::Warning("Server full: refusing connection " + std::to_string(connectionId));
        // A temporary connection that never enters connections_. Later transport events for its id
        // therefore find nothing and are ignored.
        NetworkConnectionToClient refused(connectionId, transport_);
        CloseWithReason(refused, ServerFullReason);
        return;
    }
    auto conn = std::make_unique<NetworkConnectionToClient>(connectionId, transport_);
    conn->address = transport_->ServerAddress(connectionId);
    conn->connectedAt = Now();
    conn->inboundMessages = RateBudget(inboundLimits.messagesPerSecond, inboundLimits.messageBurst);
    conn->inboundBytes = RateBudget(inboundLimits.bytesPerSecond, inboundLimits.byteBurst);
    StartConnection(std::move(conn));
}

void NetworkServer::AddLocalConnection() {
    StartConnection(std::make_unique<LocalConnectionToClient>(&system_.toClient));
}

void NetworkServer::StartConnection(std::unique_ptr<NetworkConnectionToClient> owned) {
    auto& conn = *owned;
    // Listed before authentication starts, because Accept and Reject ignore a connection that
    // FindConnection doesn't return. The reference stays valid: only the owning pointer moves, not
    // the connection.
    InsertOrAssign(connections_, conn.connectionId, std::move(owned));
    if (events_) events_->OnServerAuthenticate(conn);
    else Accept(conn);
}

void NetworkServer::Accept(NetworkConnectionToClient& conn) {
    if (FindConnection(conn.connectionId) != &conn) return;  // already gone
    conn.isAuthenticated = true;
    const auto& scene = system_.peer().Scenes().activeSceneName();
    // Sent before OnServerConnect, so the scene message precedes whatever the events send from
    // there. The host's own client is skipped, since it shares this peer and its loaded scene.
    if (!conn.isLocal() && !scene.empty()) conn.Send(SceneMessage{scene});
    if (events_) events_->OnServerConnect(conn);
}

void NetworkServer::Reject(NetworkConnectionToClient& conn) {
    if (FindConnection(conn.connectionId) != &conn) return;
    conn.isAuthenticated = false;
    Log::Info("Connection " + std::to_string(conn.connectionId) + " rejected by the authenticator");
    // Copied because conn may be destroyed during ServerDisconnect if the transport reports the
    // disconnection right away. RemoveConnection then finds no entry and does nothing.
    int id = conn.connectionId;
    conn.Flush();
    if (!conn.isLocal() && transport_) transport_->ServerDisconnect(id);
    RemoveConnection(id);
}

void NetworkServer::Disconnect(NetworkConnectionToClient& conn, const std::string& reason) {
    if (FindConnection(conn.connectionId) != &conn) return;
    int id = conn.connectionId;
    Log::Warning("Disconnecting connection " + std::to_string(id) + " (" + conn.address + "): " + reason);
    // Raised while the connection is still listed, so the events can look it up and read its data
    // before RemoveConnection destroys it.
    if (events_) events_->OnServerError(conn, reason);
    if (!conn.isLocal() && transport_) CloseWithReason(conn, reason);
    RemoveConnection(id);
}

void NetworkServer::CloseWithReason(NetworkConnectionToClient& conn, const std::string& reason) {
    conn.Send(DisconnectMessage{reason});
    // The flush has to come between sending and closing, or the reason could still be waiting in
    // the connection when the transport drops it. Callers must make sure that transport_ is set.
    conn.Flush();
    transport_->ServerDisconnect(conn.connectionId);
}

double NetworkServer::Now() const { return system_.peer().time().unscaledTime; }

// HandlePacket calls this twice for a packet: with its size before unpacking, then with its
// message count once that is known. When it returns false the connection has already been
// disconnected, so the caller must return without touching conn.
bool NetworkServer::TakeInboundBudget(NetworkConnectionToClient& conn, size_t bytes, size_t messages) {
    if (conn.isLocal()) return true;
    const double now = Now();
    // Bytes are charged first, and messages only if the bytes fit.
    const bool fits = conn.inboundBytes.Take(now, static_cast<double>(bytes)) &&
                      conn.inboundMessages.Take(now, static_cast<double>(messages));
    if (!fits)
        Disconnect(conn, "inbound flood: more than " + std::to_string(static_cast<long>(inboundLimits.messagesPerSecond)) +
                             " messages or " + std::to_string(static_cast<long>(inboundLimits.bytesPerSecond)) +
                             " bytes a second");
    return fits;
}

void NetworkServer::DropUnauthenticated() {
    const double now = Now();
    // Collected first, because Disconnect erases from connections_ and would upset the walk. With
    // the default of 5 seconds, a connection made at 10.0 is kept at 15.0 and dropped at the first
    // check after that.
    std::vector<NetworkConnectionToClient*> stale;
    for (auto& [id, conn] : connections_)
        if (!conn->isAuthenticated && !conn->isLocal() && now - conn->connectedAt > inboundLimits.authenticationSeconds)
            stale.push_back(conn.get());
    for (auto* conn : stale) Disconnect(*conn, "not authenticated in time");
}

void NetworkServer::OnTransportDisconnected(int connectionId) { RemoveConnection(connectionId); }

// The common end of a connection, whether the transport, Reject, Disconnect or the host's own
// client asks for it. An unknown id does nothing, so a second call for the same connection is
// harmless.
void NetworkServer::RemoveConnection(int connectionId) {
    auto it = FindByKey(connections_, connectionId);
    if (it == connections_.end()) return;
    auto& conn = *it->second;
    // With events attached, destroying the player and the owned objects is left to
    // OnServerDisconnect.
    if (events_) events_->OnServerDisconnect(conn);
    else DestroyPlayerForConnection(conn);
    // Objects that outlive the connection must drop their pointer to it before the connection is
    // freed below.
    for (auto& [netId, identity] : spawned_)
        if (identity->connectionToClient() == &conn) identity->ForgetOwner();
    snapshots_.Forget(connectionId);
    // Looked up again: the events may have changed the list.
    EraseKey(connections_, connectionId);
}

void NetworkServer::OnTransportData(int connectionId, std::span<const uint8_t> packet, Channel channel) {
    auto* conn = FindConnection(connectionId);
    if (conn) HandlePacket(*conn, packet, channel);
}

void NetworkServer::ProcessLocal() {
    while (active_ && !system_.toServer.empty()) {
        LocalPacket packet = std::move(system_.toServer.front());
        // Taken off the queue before it is handled, since a handler may append to toServer or,
        // through Shutdown, clear it. With no local connection the packet is discarded.
        system_.toServer.pop_front();
        if (auto* conn = FindConnection(0)) HandlePacket(*conn, packet.bytes, packet.channel);
    }
}

void NetworkServer::HandlePacket(NetworkConnectionToClient& conn, std::span<const uint8_t> packet, Channel channel) {
    std::string error;
    // The last packet's storage; a packet handled from inside a handler finds none and makes its own.
    std::vector<FramedMessage> messages = std::move(framed_);
    // A destructor returns the storage on every way out, including the early returns. The larger
    // buffer wins: if a nested packet left one with room for 8 messages and this one has room for
    // 64, this one is kept.
    struct GiveBack {
        std::vector<FramedMessage>& messages;
        std::vector<FramedMessage>& to;
        ~GiveBack() {
            if (messages.capacity() > to.capacity()) to = std::move(messages);
        }
    } giveBack{messages, framed_};
    if (!TakeInboundBudget(conn, packet.size(), 0)) return;
    if (!UnpackMessages(packet, kMaxMessageBytes, messages, error)) {
        Disconnect(conn, error);
        return;
    }
    if (!TakeInboundBudget(conn, 0, messages.size())) return;
    // Copied so that the check at the top of the loop needn't read conn, which an earlier
    // message's handler may have destroyed.
    int id = conn.connectionId;
    for (const auto& message : messages) {
        // A packet can carry several messages, and any handler may shut the server down or remove
        // this connection. Comparing the pointer as well as the id also catches a new connection
        // that took over the same id.
        if (!active_ || FindConnection(id) != &conn) return;
        auto it = FindByKey(handlers_, message.id);
        if (it == handlers_.end()) {
            Disconnect(conn, "unknown message id " + std::to_string(message.id));
            return;
        }
        if (it->second.requireAuthentication && !conn.isAuthenticated) {
            Disconnect(conn, "message " + std::to_string(message.id) + " before authentication");
            return;
        }
        NetworkReader reader(message.payload);
        currentChannel_ = channel;
        std::shared_ptr<const RawHandler> handler = it->second.handler;  // a handler may unregister itself
        (*handler)(conn, reader);
        // A handler reports bad input by failing the reader. The connection is checked again
        // first, since the handler may already have closed it.
        if (!reader.ok() && active_ && FindConnection(id) == &conn) {
            Disconnect(conn, "malformed message " + std::to_string(message.id) + ": " + reader.error());
            return;
        }
    }
}

// Calls that don't fit the registered functions or the object's components end the connection. A
// missing object, a wrong channel or missing authority only drops the call with a warning, as an
// object can be destroyed or change owner while a command is on its way.
void NetworkServer::HandleCommand(NetworkConnectionToClient& conn, const RemoteCallView& m, Channel channel) {
    const RemoteCall* call = RemoteCalls::Find(m.functionHash);
    if (call == nullptr || call->kind != RemoteCallKind::Command) {
        Disconnect(conn, "unknown command " + std::to_string(m.functionHash));
        return;
    }
    auto* identity = FindSpawned(m.netId);
    if (identity == nullptr) {
        Log::Warning("Spawned object not found when handling Command " + call->name + " for net id " + std::to_string(m.netId));
        return;
    }
    if (channel != call->channel) {
        Log::Warning("Command " + call->name + " refused: it arrived on the wrong channel");
        return;
    }
    if (call->requiresAuthority && identity->connectionToClient() != &conn) {
        Log::Warning("Command " + call->name + " refused: connection " + std::to_string(conn.connectionId) +
                     " does not own " + identity->sceneObject().name());
        return;
    }
    const auto& list = identity->behaviours();
    // The index comes from the client, so it is checked before use: with three components, 0 to 2
    // are valid.
    if (m.componentIndex >= list.size()) {
        Disconnect(conn, "command " + call->name + " names component " + std::to_string(m.componentIndex) + " of " +
                             std::to_string(list.size()));
        return;
    }
    NetworkReader args(m.arguments);
    if (!list[m.componentIndex]->RunCommand(*call, conn, args)) Disconnect(conn, "bad arguments for command " + call->name + ": " + args.error());
}

void NetworkServer::SendRpc(NetworkIdentity&, const RpcMessage& message, Channel channel, NetworkConnection* only,
                            NetworkConnection* except) {
    if (only) {
        // An RPC for a connection that isn't ready is dropped, not kept for later.
        if (only->isReady) only->Send(message, channel);
        return;
    }
    for (auto& [id, conn] : connections_)
        if (conn->isReady && conn.get() != except) conn->Send(message, channel);
}

bool NetworkServer::Spawn(Engine::SceneObject* object, NetworkConnectionToClient* owner) {
    if (!ServerActiveOrWarn("NetworkServer.Spawn")) return false;
    auto* identity = object ? object->GetComponent<NetworkIdentity>() : nullptr;
    if (identity == nullptr) {
        Log::Error("Spawn: object has no NetworkIdentity");
        return false;
    }
    // The spawn message identifies the object to clients by its scene id or asset id, so one of
    // them must be set.
    if (identity->sceneId == 0 && identity->assetId.empty()) {
        Log::Error("Spawn: " + object->name() + " has neither a template nor a scene id");
        return false;
    }
    // Already spawned: nothing is sent again from here, and a null owner leaves the present
    // ownership as it is.
    if (identity->netId() != 0) {
        if (owner) identity->AssignClientAuthority(owner);
        return true;
    }
    // Numbering starts at 1, so a net id of 0 can mean "not spawned".
    uint32_t netId = nextNetId_++;
    // Keeps the list in rising order for lookups. The object is listed before SpawnOnServer, so
    // code run from there can already find it by net id.
    spawned_.insert(std::ranges::upper_bound(spawned_, netId, {}, &SpawnedObjects::value_type::first), {netId, identity});
    identity->SpawnOnServer(netId, owner);
    for (auto& [id, conn] : connections_)
        if (conn->isReady) SendSpawn(*identity, *conn);
    // Ready clients have just received the full state and later ones get it from SpawnAll, so a
    // delta would only repeat it. If the net id is already queued, SendDirtyState finds nothing
    // dirty and sends no message.
    for (auto* b : identity->behaviours()) b->ClearDirty();
    return true;
}

void NetworkServer::SendSpawn(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    SpawnMessage m;
    m.netId = identity.netId();
    // Relies on conn.identity being set before the object is spawned, which is why
    // AddPlayerForConnection and ReplacePlayerForConnection assign it first.
    m.isLocalPlayer = conn.identity.get() == &identity;
    m.isOwner = identity.connectionToClient() == &conn;
    m.sceneId = identity.sceneId;
    m.assetId = identity.assetId;
    auto& t = identity.sceneObject().transform();
    m.position = t.position();
    m.rotation = t.rotation();
    m.scale = t.localScale();
    if (!conn.isLocal()) {
        NetworkWriter w;
        WriteObjectFull(identity, w);
        m.payload.assign(w.Data().begin(), w.Data().end());
    }
    conn.Send(m);
}

// Dirty bits stay set here, unlike in Spawn: clients that were ready earlier still need the
// pending delta.
void NetworkServer::SpawnAll(NetworkConnectionToClient& conn) {
    for (auto& [netId, identity] : spawned_) SendSpawn(*identity, conn);
}

void NetworkServer::Destroy(Engine::SceneObject* object) {
    if (object == nullptr) return;
    auto* identity = object->GetComponent<NetworkIdentity>();
    // A spawned object is withdrawn from the network first, while its net id can still be put into
    // the message to clients. On a host the same identity also serves the client side, which is
    // told directly.
    if (identity && identity->isServer() && FindSpawned(identity->netId()) != nullptr) {
        OnIdentityDestroyed(*identity);
        if (identity->isClient()) system_.client().OnIdentityDestroyed(*identity);
        identity->Unspawn();
    }
    Engine::Object::Destroy(object);
}

void NetworkServer::OnIdentityDestroyed(NetworkIdentity& identity) {
    auto it = FindByKey(spawned_, identity.netId());
    if (it == spawned_.end() || it->second != &identity) return;
    // Erased before anything is sent or called, so a repeated call for the same identity returns
    // at the check above and clients get one destroy message.
    spawned_.erase(it);
    SendToReady(ObjectDestroyMessage{identity.netId()});
    identity.DespawnOnServer();
}

bool NetworkServer::AddPlayerForConnection(NetworkConnectionToClient& conn, Engine::SceneObject* player) {
    auto* identity = player ? player->GetComponent<NetworkIdentity>() : nullptr;
    if (identity == nullptr) {
        Log::Warning("AddPlayer: the player object has no NetworkIdentity");
        return false;
    }
    if (conn.identity) {
        Log::Warning("AddPlayer: connection " + std::to_string(conn.connectionId) + " already has a player object");
        return false;
    }
    conn.identity = identity;
    // A player that is already spawned only changes hands; Spawn isn't needed.
    if (identity->netId() != 0) {
        identity->AssignClientAuthority(&conn);
        return true;
    }
    return Spawn(player, &conn);
}

bool NetworkServer::ReplacePlayerForConnection(NetworkConnectionToClient& conn, Engine::SceneObject* player,
                                               bool keepAuthority) {
    auto* identity = player ? player->GetComponent<NetworkIdentity>() : nullptr;
    if (identity == nullptr) {
        Log::Warning("ReplacePlayer: the player object has no NetworkIdentity");
        return false;
    }
    // Kept so that its authority can be withdrawn after the switch. That happens only if this
    // connection still owns it; a previous player since handed to another connection is left
    // alone.
    NetworkIdentity* previous = conn.identity.get();
    if (previous == identity) return true;
    conn.identity = identity;
    bool ok = identity->netId() != 0 ? identity->AssignClientAuthority(&conn) : Spawn(player, &conn);
    // No longer the connection's player, so this only takes the authority back.
    if (previous && !keepAuthority && previous->connectionToClient() == &conn) previous->RemoveClientAuthority();
    return ok;
}

void NetworkServer::DestroyPlayerForConnection(NetworkConnectionToClient& conn) {
    // Walks a copy, because destroying an object may change conn.owned. Each id is looked up anew,
    // so one that disappeared along with an earlier object is skipped.
    auto owned = conn.owned;
    for (uint32_t netId : owned)
        if (auto* identity = FindSpawned(netId)) Destroy(&identity->sceneObject());
    // Covers a player that isn't among the owned ids, for example after its authority was taken
    // back.
    if (auto* player = conn.identity.get()) Destroy(&player->sceneObject());
    conn.owned.clear();
    conn.identity = nullptr;
}

void NetworkServer::SetClientReady(NetworkConnectionToClient& conn) {
    if (conn.isReady) return;
    // Set before the existing objects are sent, so anything spawned from now on reaches this
    // client through Spawn. The check above keeps a repeated ready message from sending every
    // object twice.
    conn.isReady = true;
    snapshots_.OnClientReady(conn);
    SpawnAll(conn);
}

void NetworkServer::SetClientNotReady(NetworkConnectionToClient& conn) {
    if (!conn.isReady) return;
    // Stops spawns, RPCs and state for this client. Becoming ready again sends it all spawned
    // objects afresh.
    conn.isReady = false;
    conn.Send(NotReadyMessage{});
}

void NetworkServer::SetAllClientsNotReady() {
    for (auto& [id, conn] : connections_) SetClientNotReady(*conn);
}

void NetworkServer::OnSceneLoaded() {
    if (!active_) return;
    SpawnSceneObjects();
    if (events_) events_->OnServerSceneLoaded();
}

void NetworkServer::SpawnSceneObjects() {
    if (!active_) return;
    // A copy, since activating or spawning an object can run code that changes the system's map.
    auto objects = system_.sceneObjects;
    for (auto& [sceneId, identity] : objects) {
        // Skipping objects that already have a net id makes repeated calls harmless.
        if (identity->netId() != 0 || identity->destroyPending()) continue;
        if (!identity->sceneObject().activeSelf()) identity->sceneObject().SetActive(true);
        Spawn(&identity->sceneObject());
    }
}

void NetworkServer::SendDirtyState() {
    // One message an object, written once for every connection into a buffer kept from tick to tick.
    // Taken out first: whatever turns dirty meanwhile waits for the next call.
    stateSending_.swap(stateChanged_);
    // An object queued several times gets one message: 7, 3, 7 becomes 3, 7.
    std::sort(stateSending_.begin(), stateSending_.end());
    stateSending_.erase(std::unique(stateSending_.begin(), stateSending_.end()), stateSending_.end());
    stateReceivers_.clear();
    if (!stateSending_.empty())
        for (auto& [id, conn] : connections_)
            if (conn->isReady && !conn->isLocal()) stateReceivers_.push_back(conn.get());
    stateMessages_.Clear();
    for (uint32_t netId : stateSending_) {
        NetworkIdentity* identity = FindSpawned(netId);
        if (identity == nullptr) continue;  // destroyed since
        // An EntityStateMessage, its payload (the delta) written in place.
        stateBytes_.Reset();
        stateBytes_.WriteUInt32(netId);
        const size_t payload = stateBytes_.BeginBytes();
        // Skipping leaves an unfinished message in stateBytes_, which the Reset for the next
        // object discards.
        if (!WriteObjectDelta(*identity, stateBytes_)) continue;
        stateBytes_.EndBytes(payload);
        stateMessages_.Add(EntityStateMessage::kId, stateBytes_.Data());
        // Cleared once the delta is in the batch, even with no receivers: a client that becomes
        // ready later gets the full state instead.
        for (auto* b : identity->behaviours()) b->ClearDirty();
    }
    for (auto* conn : stateReceivers_) conn->SendFramed(stateMessages_.Data(), Channel::Reliable);
    // Must be empty before the next call, whose swap makes this vector the new queue and so reuses
    // its storage.
    stateSending_.clear();
}

void NetworkServer::Flush() {
    // The authentication deadline is checked only here, so it is as precise as the interval
    // between flushes.
    DropUnauthenticated();
    for (auto& [id, conn] : connections_) conn->Flush();
}

}  // namespace Korvane::Netcode
