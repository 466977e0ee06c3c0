/*
 * Runs a listening ENet host and an outgoing client connection side by side in one object. Sends
 * hand packets to ENet, while incoming events reach the callbacks from Poll, so the owner has to
 * keep calling it for handshakes, data and time-outs to move on. The server side knows a peer by
 * an integer id kept in two places, the peers map and the ENet peer's data pointer. Both are set
 * on connect and cleared together whenever the connection is dropped.
 */
#include "netcode/EnetTransport.h"

#include <enet/enet.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace Korvane::Netcode {
namespace {

// ENet has to be started before its other calls, so the transport constructor and ResolveFirstIPv4
// both come through here; repeat calls do nothing.
void EnsureEnetInitialised() {
    static std::once_flag once;  // library start-up, not game state
    std::call_once(once, [] {
        // Clean-up is registered only after a successful start and runs at process exit, so
        // transports can come and go without shutting the library down.
        if (enet_initialize() == 0) std::atexit(enet_deinitialize);
    });
}

enet_uint32 PacketFlags(Channel channel) {
    // Unreliable packets above the MTU would otherwise be fragmented as reliable ones.
    return channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
}

std::string AddressText(const ENetAddress& address) {
    char text[64] = {};
    // This gives numeric text without a name lookup. A failed conversion yields an empty string,
    // which ResolveFirstIPv4 turns into nullopt.
    if (enet_address_get_host_ip(&address, text, sizeof text) != 0) return {};
    return text;
}

}  // namespace

// The ENet pointers are raw and this struct does not free them; ServerStop and ClientDisconnect
// do.
struct EnetTransport::Impl {
    ENetHost* server = nullptr;
    uint16_t serverPort = 0;
    std::map<int, ENetPeer*> peers;  // connection id → peer
    // Starts at 1 because 0, stored as a null data pointer, marks a peer with no connection to
    // report. ServerStop does not reset it, so a restarted server hands out new ids.
    int nextConnectionId = 1;

    ENetHost* client = nullptr;
    ENetPeer* clientPeer = nullptr;
    // Set by the connect event in Poll, not by ClientConnect; ClientSend drops packets until then.
    bool clientConnected = false;

    void Configure(ENetPeer* peer, const EnetTransportSettings& s) {
        enet_peer_timeout(peer, s.timeoutLimit, s.timeoutMinimumMs, s.timeoutMaximumMs);
        enet_peer_throttle_configure(peer, s.throttleIntervalMs, s.throttleAcceleration, s.throttleDeceleration);
    }
};

EnetTransport::EnetTransport(EnetTransportSettings settings) : settings_(std::move(settings)), impl_(new Impl) {
    EnsureEnetInitialised();
}

EnetTransport::~EnetTransport() {
    ClientDisconnect();
    ServerStop();
}

bool EnetTransport::ServerStart(uint16_t port, std::string& error) {
    ServerStop();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // Two channels, and 0 for both bandwidth limits, which means unlimited. The peer limit is read
    // here, so SetServerPeerLimit takes effect at the next start.
    impl_->server = enet_host_create(&address, settings_.maxConnections, 2, 0, 0);
    if (impl_->server == nullptr) {
        error = "cannot listen on UDP port " + std::to_string(port);
        return false;
    }
    ENetAddress bound{};
    // With port 0 the system picks one, so the real number is read back from the socket; the
    // requested port is the fallback.
    impl_->serverPort = enet_socket_get_address(impl_->server->socket, &bound) == 0 ? bound.port : port;
    return true;
}

void EnetTransport::ServerStop() {
    if (impl_->server == nullptr) return;
    // Every peer still attached, those already closing included, is told before the socket goes.
    for (size_t i = 0; i < impl_->server->peerCount; ++i) {
        ENetPeer* peer = &impl_->server->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        peer->data = nullptr;
        enet_peer_disconnect(peer, 0);
    }
    // Disconnecting a connected peer only queues the notice, so it must be flushed before the host
    // is destroyed. No OnServerDisconnected is raised for these peers.
    enet_host_flush(impl_->server);
    impl_->peers.clear();
    enet_host_destroy(impl_->server);
    impl_->server = nullptr;
    impl_->serverPort = 0;
}

bool EnetTransport::ServerActive() const { return impl_->server != nullptr; }
uint16_t EnetTransport::ServerPort() const { return impl_->serverPort; }

void EnetTransport::ServerSend(int connectionId, Channel channel, std::span<const uint8_t> packet) {
    auto it = impl_->peers.find(connectionId);
    if (it == impl_->peers.end()) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), PacketFlags(channel));
    // ENet takes over the packet only when the send succeeds; a refused one is freed here and not
    // counted in the statistics.
    if (enet_peer_send(it->second, static_cast<enet_uint8>(channel), p) != 0) {
        enet_packet_destroy(p);
        return;
    }
    stats.bytesSent += packet.size();
}

void EnetTransport::ServerDisconnect(int connectionId) {
    auto it = impl_->peers.find(connectionId);
    if (it == impl_->peers.end()) return;
    // With the id cleared, Poll ignores whatever still comes from this peer, so the caller gets no
    // OnServerDisconnected for a connection it closed itself.
    it->second->data = nullptr;
    // Packets already queued for the peer go out before it closes, so a final message sent just
    // before this call is not cut off.
    enet_peer_disconnect_later(it->second, 0);
    impl_->peers.erase(it);
}

std::string EnetTransport::ServerAddress(int connectionId) const {
    auto it = impl_->peers.find(connectionId);
    return it == impl_->peers.end() ? std::string() : AddressText(it->second->address);
}

std::optional<Uri> EnetTransport::ServerUri() const {
    if (impl_->server == nullptr) return std::nullopt;
    auto host = LocalHostName();
    if (host.empty()) host = "localhost";
    return Uri{settings_.uriScheme, host, impl_->serverPort, ""};
}

// True means only that the handshake has begun. Poll reports the outcome later, through
// OnClientConnected or OnClientDisconnected.
bool EnetTransport::ClientConnect(const std::string& host, uint16_t port, std::string& error) {
    ClientDisconnect();
    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        error = "cannot resolve host " + host;
        return false;
    }
    address.port = port;
    impl_->client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (impl_->client == nullptr) {
        error = "cannot open a UDP socket";
        return false;
    }
    impl_->clientPeer = enet_host_connect(impl_->client, &address, 2, 0);
    if (impl_->clientPeer == nullptr) {
        enet_host_destroy(impl_->client);
        impl_->client = nullptr;
        error = "cannot start a connection to " + host;
        return false;
    }
    // The throttle is configured once connected: its command must not precede the handshake.
    enet_peer_timeout(impl_->clientPeer, settings_.timeoutLimit, settings_.timeoutMinimumMs, settings_.timeoutMaximumMs);
    return true;
}

void EnetTransport::ClientDisconnect() {
    if (impl_->client == nullptr) return;
    if (impl_->clientPeer != nullptr) {
        enet_peer_disconnect(impl_->clientPeer, 0);
        enet_host_flush(impl_->client);
        // Drops the peer at once without waiting for the other side to answer, so no
        // OnClientDisconnected follows a local disconnect.
        enet_peer_reset(impl_->clientPeer);
    }
    enet_host_destroy(impl_->client);
    impl_->client = nullptr;
    impl_->clientPeer = nullptr;
    impl_->clientConnected = false;
}

bool EnetTransport::ClientConnected() const { return impl_->clientConnected; }

void EnetTransport::ClientSend(Channel channel, std::span<const uint8_t> packet) {
    if (!impl_->clientConnected) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), PacketFlags(channel));
    if (enet_peer_send(impl_->clientPeer, static_cast<enet_uint8>(channel), p) != 0) {
        enet_packet_destroy(p);
        return;
    }
    stats.bytesSent += packet.size();
}

void EnetTransport::Poll() {
    ENetEvent event;
    // The zero timeout takes one event per call and never waits; 0 (nothing left) or a negative
    // result (failure) ends the loop. The host pointer is read again each round because a callback
    // may stop or restart the server.
    while (impl_->server != nullptr && enet_host_service(impl_->server, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                int id = impl_->nextConnectionId++;
                impl_->peers[id] = event.peer;
                // The number itself is stored as the pointer value, so id 3 becomes address 3; it
                // is cast back below and never dereferenced.
                event.peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));
                impl_->Configure(event.peer, settings_);
                if (OnServerConnected) OnServerConnected(id);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                int id = static_cast<int>(reinterpret_cast<intptr_t>(event.peer->data));
                auto channel = event.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
                std::span<const uint8_t> bytes(event.packet->data, event.packet->dataLength);
                // Id 0 means the server has already let this peer go, so its late packets are
                // freed without being reported.
                if (id != 0 && event.channelID < 2) {
                    stats.bytesReceived += bytes.size();
                    if (OnServerData) OnServerData(id, bytes, channel);
                }
                // The span given to the callback points into this packet, so a handler must copy
                // any bytes it wants to keep.
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                int id = static_cast<int>(reinterpret_cast<intptr_t>(event.peer->data));
                event.peer->data = nullptr;
                if (id != 0 && impl_->peers.erase(id) > 0 && OnServerDisconnected) OnServerDisconnected(id);
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
        if (impl_->server == nullptr) return;  // a callback stopped the server
    }
    while (impl_->client != nullptr && enet_host_service(impl_->client, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                impl_->Configure(event.peer, settings_);
                impl_->clientConnected = true;
                if (OnClientConnected) OnClientConnected();
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                std::span<const uint8_t> bytes(event.packet->data, event.packet->dataLength);
                if (event.channelID < 2) {
                    stats.bytesReceived += bytes.size();
                    if (OnClientData) OnClientData(bytes, event.channelID == 0 ? Channel::Reliable : Channel::Unreliable);
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                // The peer is already reset by ENet; drop the host so a new connection starts clean.
                impl_->clientPeer = nullptr;
                enet_host_destroy(impl_->client);
                impl_->client = nullptr;
                impl_->clientConnected = false;
                // All client state is cleared before the callback, so a handler may call
                // ClientConnect at once. The new host is first serviced by the next Poll.
                if (OnClientDisconnected) OnClientDisconnected();
                return;
            case ENET_EVENT_TYPE_NONE: break;
        }
    }
}

std::string LocalHostName() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps the last byte zero, so even a cut-off name stays
    // terminated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::optional<std::string> ResolveFirstIPv4(const std::string& hostName) {
    EnsureEnetInitialised();
    ENetAddress address{};
    if (hostName.empty() || enet_address_set_host(&address, hostName.c_str()) != 0) return std::nullopt;
    auto text = AddressText(address);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace Korvane::Netcode
