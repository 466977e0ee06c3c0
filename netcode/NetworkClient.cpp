/*
 * Runs the client end of the networking layer: packets from a transport, or from the in-process
 * queue when client and server share a program, are split into messages and dispatched to handlers
 * by id. The handlers keep spawned_, the table from net id to live object, in step with the
 * server. State is parsed completely before it is applied, and malformed input ends in Disconnect.
 * Many steps call out to events_, which may shut the client down, so code after such calls checks
 * active_ again. Ready and add-player requests are only noted, then sent from LateUpdate once
 * authentication and scene loading allow.
 */
#include "netcode/NetworkClient.h"

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode {

using Engine::Log;

namespace {

// Parses an object's full state or delta (layouts in NetworkServer.cpp) without applying anything.
// Returns the components that hold pending values.
std::vector<NetworkBehaviour*> ParseObjectState(NetworkIdentity& identity, std::span<const uint8_t> payload, bool full,
                                                NetworkReader& outer) {
    // On failure the error goes to outer and the returned list is empty, with the values held by
    // already parsed components discarded, so a caller can never apply half an object.
    std::vector<NetworkBehaviour*> parsed;
    NetworkReader r(payload);
    const auto& list = identity.behaviours();
    auto fail = [&](const std::string& why) {
        for (auto* b : parsed) b->DiscardPending();
        parsed.clear();
        outer.Fail(why);
    };
    // Full state carries one block per component, in list order and without an index, so both ends
    // must hold the same components in the same order.
    if (full) {
        for (auto* b : list) {
            auto bytes = r.ReadBytes(payload.size());
            if (!r.ok()) return fail("state of " + identity.sceneObject().name() + ": " + r.error()), parsed;
            NetworkReader part(bytes);
            if (!b->ParseFull(part) || !part.AtEnd())
                return fail("full state of " + identity.sceneObject().name() + ": " + (part.ok() ? "trailing bytes" : part.error())), parsed;
            parsed.push_back(b);
        }
        if (!r.AtEnd()) fail("trailing bytes after the state of " + identity.sceneObject().name());
        return parsed;
    }
    // Delta indexes must strictly rise, and starting at -1 lets component 0 come first. With three
    // components, 0 then 2 passes, 2 then 0 or 2 then 2 fails on the order, and 3 fails on the
    // range. An empty delta is valid and yields no components.
    int last = -1;
    while (r.ok() && !r.AtEnd()) {
        int index = r.ReadByte();
        auto bytes = r.ReadRaw(r.ReadUInt32());
        if (!r.ok()) return fail("delta of " + identity.sceneObject().name() + ": " + r.error()), parsed;
        if (index <= last || index >= static_cast<int>(list.size()))
            return fail("delta names component " + std::to_string(index) + " out of order or range"), parsed;
        last = index;
        NetworkReader part(bytes);
        if (!list[index]->ParseDelta(part) || !part.AtEnd())
            return fail("delta of " + identity.sceneObject().name() + ": " + (part.ok() ? "trailing bytes" : part.error())), parsed;
        parsed.push_back(list[index]);
    }
    return parsed;
}

}  // namespace

NetworkIdentity* NetworkClient::localPlayer() const {
    for (auto& [id, identity] : spawned_)
        if (identity->isLocalPlayer()) return identity;
    return nullptr;
}

NetworkIdentity* NetworkClient::FindSpawned(uint32_t netId) const {
    auto it = spawned_.find(netId);
    return it == spawned_.end() ? nullptr : it->second;
}

// Registering an id a second time replaces the earlier handler.
void NetworkClient::RegisterRaw(MessageId id, RawHandler handler, bool requireAuthentication) {
    handlers_[id] = {std::move(handler), requireAuthentication};
}

bool NetworkClient::Connect(Transport* transport, const std::string& host, uint16_t port, ClientEvents* events,
                            std::string& error) {
    if (active_) {
        error = "client already active";
        return false;
    }
    transport_ = transport;
    events_ = events;
    active_ = true;
    serverReason_.clear();
    RegisterLayerHandlers();
    connection_ = std::make_unique<NetworkConnectionToServer>(transport_);
    connection_->address = host;
    // The callbacks are set before ClientConnect so that an event raised during that call already
    // finds them.
    transport_->OnClientConnected = [this] { OnTransportConnected(); };
    transport_->OnClientData = [this](std::span<const uint8_t> p, Channel c) { OnTransportData(p, c); };
    transport_->OnClientDisconnected = [this] { OnTransportDisconnected(); };
    if (!transport_->ClientConnect(host, port, error)) return false;
    return true;
}

// Needs no transport: messages to the server go into system_.toServer, replies are picked up by
// ProcessLocal, and the connection counts as established at once.
void NetworkClient::ConnectLocal(ClientEvents* events) {
    events_ = events;
    active_ = true;
    RegisterLayerHandlers();
    connection_ = std::make_unique<LocalConnectionToServer>(&system_.toServer);
    HandleConnected();
}

void NetworkClient::OnTransportConnected() { HandleConnected(); }

// With a listener the client stays unauthenticated until Accept is called; without one it is
// accepted straight away.
void NetworkClient::HandleConnected() {
    connected_ = true;
    if (events_) events_->OnClientAuthenticate();
    else Accept();
}

void NetworkClient::Accept() {
    if (!connection_) return;
    connection_->isAuthenticated = true;
    if (events_) events_->OnClientConnect();
}

void NetworkClient::Reject() {
    if (!connection_) return;
    connection_->isAuthenticated = false;
    // Flushed first, so that messages already queued go out before the link is closed.
    connection_->Flush();
    if (transport_ && !connection_->isLocal()) transport_->ClientDisconnect();
    HandleDisconnected();
}

void NetworkClient::Disconnect(const std::string& reason) {
    if (!active_) return;
    Log::Warning("Disconnecting from the server: " + reason);
    // The reason is reported before the teardown, because Shutdown clears events_.
    if (events_) events_->OnClientError(reason);
    if (transport_ && connection_ && !connection_->isLocal()) transport_->ClientDisconnect();
    HandleDisconnected();
}

void NetworkClient::OnTransportDisconnected() { HandleDisconnected(); }

void NetworkClient::HandleDisconnected() {
    // Closing the transport can raise its disconnected callback again while this is still running.
    // The flag stops that nested call, and active_ stops one that arrives after Shutdown.
    if (disconnecting_ || !active_) return;
    disconnecting_ = true;
    connected_ = false;
    // A listener takes over the decision to call Shutdown; it is done here only when there is
    // none.
    if (events_) events_->OnClientDisconnect();
    else Shutdown();
    disconnecting_ = false;
}

void NetworkClient::Shutdown() {
    if (!active_) return;
    if (transport_ && connection_ && !connection_->isLocal()) {
        connection_->Flush();
        transport_->ClientDisconnect();
    }
    if (transport_) {
        transport_->OnClientConnected = nullptr;
        transport_->OnClientData = nullptr;
        transport_->OnClientDisconnected = nullptr;
    }
    bool host = isHost();
    // Iterates over a copy, since stopping an object may lead to OnIdentityDestroyed, which erases
    // from spawned_ and would invalidate the loop.
    auto spawned = spawned_;
    spawned_.clear();
    for (auto& [netId, identity] : spawned) identity->StopOnClient(host);
    connection_.reset();
    transport_ = nullptr;
    handlers_.clear();
    system_.toClient.clear();
    events_ = nullptr;
    active_ = connected_ = ready_ = false;
    wantReady_ = wantAddPlayer_ = loadingScene_ = false;
}

// Only records the wish, so several calls before the next LateUpdate still send a single message.
void NetworkClient::Ready() { wantReady_ = true; }
void NetworkClient::AddPlayer() { wantAddPlayer_ = true; }

void NetworkClient::LateUpdate() {
    if (!active_ || !connection_ || !connection_->isAuthenticated) return;
    // Requests wait, still recorded, until the scene is in place.
    if (loadingScene_ || system_.peer().Scenes().loadPending()) return;
    if (wantReady_) {
        wantReady_ = false;
        if (!ready_) {
            ready_ = true;
            connection_->Send(ReadyMessage{});
        }
    }
    // Checked after the ready step, so when both are wanted one pass sends ReadyMessage and then
    // AddPlayerMessage. While ready_ is false the wish is kept for a later pass; if a local player
    // already exists it is dropped without sending.
    if (wantAddPlayer_ && ready_) {
        wantAddPlayer_ = false;
        if (localPlayer() == nullptr) connection_->Send(AddPlayerMessage{});
    }
}

void NetworkClient::Flush() {
    if (connection_) connection_->Flush();
}

void NetworkClient::OnTransportData(std::span<const uint8_t> packet, Channel channel) { HandlePacket(packet, channel); }

void NetworkClient::ProcessLocal() {
    while (active_ && !system_.toClient.empty()) {
        // Moved out of the queue before handling, because a handler may run Shutdown, which clears
        // the queue while the bytes are still being read.
        LocalPacket packet = std::move(system_.toClient.front());
        system_.toClient.pop_front();
        HandlePacket(packet.bytes, packet.channel);
    }
}

void NetworkClient::HandlePacket(std::span<const uint8_t> packet, Channel channel) {
    std::string error;
    std::vector<FramedMessage> messages;
    // The whole packet is split before any handler runs, so a framing error means none of its
    // messages take effect.
    if (!UnpackMessages(packet, kMaxMessageBytes, messages, error)) {
        Disconnect(error);
        return;
    }
    for (const auto& message : messages) {
        // An earlier message in the same packet may have shut the client down.
        if (!active_ || !connection_) return;
        auto it = handlers_.find(message.id);
        if (it == handlers_.end()) {
            Disconnect("unknown message id " + std::to_string(message.id));
            return;
        }
        if (it->second.requireAuthentication && !connection_->isAuthenticated) {
            Disconnect("message " + std::to_string(message.id) + " before authentication");
            return;
        }
        NetworkReader reader(message.payload);
        currentChannel_ = channel;
        // A copy, because Shutdown clears handlers_ and would otherwise destroy the function while
        // it is executing.
        auto handler = it->second.handler;
        handler(reader);
        if (!reader.ok() && active_) {
            Disconnect("malformed message " + std::to_string(message.id) + ": " + reader.error());
            return;
        }
    }
}

void NetworkClient::RegisterLayerHandlers() {
    RegisterHandler<NotReadyMessage>([this](NotReadyMessage&) {
        ready_ = false;
        if (events_) events_->OnClientNotReady();
    });
    // Passing false lets scene changes, and the closing reason below, through before
    // authentication.
    RegisterHandler<SceneMessage>([this](SceneMessage& m) { HandleScene(m); }, false);
    RegisterHandler<DisconnectMessage>([this](DisconnectMessage& m) {
        // Keeps at most the first 200 characters; a shorter reason is kept whole. The handler only
        // records and reports it and does not close the connection itself.
        serverReason_ = m.reason.substr(0, 200);
        Log::Warning("The server closed the connection: " + Printable(serverReason_));
        if (events_) events_->OnClientError(serverReason_);
    }, false);
    RegisterHandler<SpawnMessage>([this](SpawnMessage& m) { HandleSpawn(m); });
    RegisterRaw(ObjectDestroyMessage::kId, [this](NetworkReader& r) {
        ObjectDestroyMessage m;
        m.Deserialize(r);
        if (!r.ok() || !r.AtEnd()) return r.Fail(r.ok() ? "trailing bytes" : r.error());
        auto* identity = FindSpawned(m.netId);
        if (identity == nullptr) return;
        // Removed from the table first, so lookups made while the object despawns no longer find
        // it.
        spawned_.erase(m.netId);
        identity->DespawnOnClient(isHost());
    }, true);
    RegisterRaw(EntityStateMessage::kId, [this](NetworkReader& r) {
        EntityStateMessage m;
        m.Deserialize(r);
        if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes");
        if (!r.ok()) return;
        auto* identity = FindSpawned(m.netId);
        // A host works on the server's own objects, which already hold these values. An update for
        // an unknown object is ignored, not treated as an error.
        if (identity == nullptr || isHost()) return;
        auto parsed = ParseObjectState(*identity, m.payload, false, r);
        if (!r.ok()) return;
        for (auto* b : parsed) b->ApplyPending();
    }, true);
    // Registered raw because HandleRpc needs the reader: failing it is what makes HandlePacket
    // disconnect.
    RegisterRaw(RpcMessage::kId, [this](NetworkReader& r) {
        RpcMessage m;
        m.Deserialize(r);
        if (r.ok() && !r.AtEnd()) r.Fail("trailing bytes");
        if (r.ok()) HandleRpc(m, currentChannel_, r);
    }, true);
    RegisterHandler<ChangeOwnerMessage>([this](ChangeOwnerMessage& m) {
        auto* identity = FindSpawned(m.netId);
        if (identity) identity->ChangeOwnerOnClient(m.isLocalPlayer, m.isOwner);
    });
    RegisterHandler<CommandMessage>([](CommandMessage& m) {
        const RemoteCall* call = RemoteCalls::Find(m.functionHash);
        Log::Error("Command " + (call ? call->name : std::to_string(m.functionHash)) + " called on client.");
    });
}

// A call that cannot be valid, through its hash, kind, component index or arguments, fails the
// reader and ends the connection. A missing object or a wrong channel only drops the call.
void NetworkClient::HandleRpc(RpcMessage& m, Channel channel, NetworkReader& outer) {
    const RemoteCall* call = RemoteCalls::Find(m.functionHash);
    if (call == nullptr || call->kind == RemoteCallKind::Command) {
        outer.Fail("unknown client call " + std::to_string(m.functionHash));
        return;
    }
    auto* identity = FindSpawned(m.netId);
    if (identity == nullptr) return;  // destroyed meanwhile
    if (channel != call->channel) {
        Log::Warning("RPC " + call->name + " dropped: it arrived on the wrong channel");
        return;
    }
    const auto& list = identity->behaviours();
    // With two components, index 1 is accepted and 2 fails.
    if (m.componentIndex >= list.size()) {
        outer.Fail("call " + call->name + " names component " + std::to_string(m.componentIndex));
        return;
    }
    NetworkReader args(m.arguments);
    if (!call->invoke(*list[m.componentIndex], args)) outer.Fail("bad arguments for " + call->name + ": " + args.error());
}

// The object comes from one of four places: the server's table on a host, spawned_ if the id is
// already known, the scene object registered under sceneId, or a new instance of the template
// assetId.
void NetworkClient::HandleSpawn(SpawnMessage& m) {
    NetworkIdentity* identity = FindSpawned(m.netId);
    bool fresh = identity == nullptr;
    if (isHost()) {
        identity = system_.server().FindSpawned(m.netId);
        if (identity == nullptr) return;  // destroyed on the server meanwhile
    } else if (fresh) {
        if (m.sceneId != 0) {
            auto it = system_.sceneObjects.find(m.sceneId);
            if (it == system_.sceneObjects.end()) {
                Log::Error("Spawn scene object not found for scene id " + std::to_string(m.sceneId));
                return;
            }
            identity = it->second;
            if (!identity->sceneObject().activeSelf()) identity->sceneObject().SetActive(true);
        } else {
            if (!Engine::Templates::Has(m.assetId)) {
                Log::Error("Spawn: no template named " + Printable(m.assetId));
                return;
            }
            identity = InstantiateNetworked(m.assetId, m.position, m.rotation);
            if (identity == nullptr) return;
        }
    }
    if (!isHost()) {
        // Known before its state is read, so that a reference to itself resolves.
        identity->BeginClientSpawn(m.netId);
        spawned_[m.netId] = identity;
        NetworkReader status;
        auto parsed = ParseObjectState(*identity, m.payload, true, status);
        if (!status.ok()) {
            spawned_.erase(m.netId);
            identity->CancelClientSpawn();
            // Only an instance created by this call is destroyed; scene objects and objects known
            // earlier stay in the scene.
            if (fresh && m.sceneId == 0) Engine::Object::Destroy(&identity->sceneObject());
            Disconnect("bad spawn of net id " + std::to_string(m.netId) + ": " + status.error());
            return;
        }
        // Placement and state are set before SpawnOnClient, so the object starts with its received
        // values.
        auto& t = identity->sceneObject().transform();
        t.SetPosition(m.position);
        t.SetRotation(m.rotation);
        t.SetLocalScale(m.scale);
        for (auto* b : parsed) b->ApplyPending();
    }
    // For a host this is the only insertion; otherwise it repeats the entry made before parsing.
    spawned_[m.netId] = identity;
    identity->SpawnOnClient(m.isLocalPlayer, m.isOwner);
}

void NetworkClient::HandleScene(SceneMessage& m) {
    auto& scenes = system_.peer().Scenes();
    if (!scenes.HasScene(m.sceneName)) {
        Disconnect("the server asked for unknown scene " + Printable(m.sceneName));
        return;
    }
    if (isHost()) {
        if (events_) events_->OnClientChangeScene(m.sceneName, SceneOperation::Normal, false);
        // A host does not start a load here: it waits for the one under way, or finishes at once
        // if there is none.
        if (scenes.loadPending()) loadingScene_ = true;
        else FinishSceneChange();
        return;
    }
    if (m.sceneName == scenes.activeSceneName() && !scenes.loadPending()) return;  // already there
    if (events_) events_->OnClientChangeScene(m.sceneName, SceneOperation::Normal, false);
    // The listener may have shut the client down in the callback above.
    if (!active_) return;
    // Set before LoadScene, since OnSceneLoaded ignores loads that finish without it. Clearing
    // ready_ means Ready must be requested again for the new scene.
    loadingScene_ = true;
    ready_ = false;
    scenes.LoadScene(m.sceneName);
}

void NetworkClient::OnSceneLoaded() {
    if (!active_ || !loadingScene_) return;
    loadingScene_ = false;
    FinishSceneChange();
}

void NetworkClient::FinishSceneChange() {
    // A scene message is accepted before authentication, so a load can finish too early; the
    // listener is then not told.
    if (connected_ && connection_ && connection_->isAuthenticated && events_) events_->OnClientSceneChanged();
}

void NetworkClient::OnIdentityDestroyed(NetworkIdentity& identity) {
    auto it = spawned_.find(identity.netId());
    // The pointer is compared as well as the id: if net id 7 now belongs to a newer object, the
    // late destruction of the old one must not remove that entry.
    if (it != spawned_.end() && it->second == &identity) spawned_.erase(it);
    identity.ForgetOnClient();
}

}  // namespace Korvane::Netcode
