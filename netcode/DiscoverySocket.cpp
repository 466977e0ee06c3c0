/*
 * Exchanges small UDP datagrams for discovery, each starting with a 64-bit handshake that has to
 * match on arrival. An Open call binds a non-blocking ENet socket, on the configured port for a
 * server or one picked by the system for a client. After that, messages go to one endpoint or the
 * broadcast address, and ReceiveAll collects what is waiting.
 */
#include "netcode/DiscoverySocket.h"

#include <enet/enet.h>

#include "netcode/NetworkWriter.h"

namespace Korvane::Netcode {

struct DiscoverySocket::Impl {
    ENetSocket socket = ENET_SOCKET_NULL;
};

DiscoverySocket::DiscoverySocket(DiscoverySettings settings) : settings_(std::move(settings)), impl_(new Impl) {
    enet_initialize();  // reference-counted by ENet; balanced in the destructor
}

DiscoverySocket::~DiscoverySocket() {
    // The socket has to be destroyed before ENet itself is shut down.
    Close();
    enet_deinitialize();
}

bool DiscoverySocket::IsOpen() const { return impl_->socket != ENET_SOCKET_NULL; }

// For a client this reveals the port the system picked; 0 means closed or that the query failed.
uint16_t DiscoverySocket::LocalPort() const {
    ENetAddress bound{};
    if (!IsOpen() || enet_socket_get_address(impl_->socket, &bound) != 0) return 0;
    return bound.port;
}

void DiscoverySocket::Close() {
    if (impl_->socket == ENET_SOCKET_NULL) return;
    enet_socket_destroy(impl_->socket);
    impl_->socket = ENET_SOCKET_NULL;
}

bool DiscoverySocket::OpenForServer(std::string& error) {
    // Several hosts on one machine share the discovery port.
    return Open(settings_.port, true, error);
}

bool DiscoverySocket::OpenForClient(std::string& error) { return Open(0, false, error); }

bool DiscoverySocket::Open(uint16_t port, bool shared, std::string& error) {
    // Reopening replaces the earlier socket instead of leaking it.
    Close();
    impl_->socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (impl_->socket == ENET_SOCKET_NULL) {
        error = "cannot create a UDP socket";
        return false;
    }
    enet_socket_set_option(impl_->socket, ENET_SOCKOPT_NONBLOCK, 1);
    // Address reuse only helps if set before the bind below.
    if (shared) enet_socket_set_option(impl_->socket, ENET_SOCKOPT_REUSEADDR, 1);
    enet_socket_set_option(impl_->socket, ENET_SOCKOPT_BROADCAST, 1);
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (enet_socket_bind(impl_->socket, &address) != 0) {
        // Leaves IsOpen() false after a failed bind.
        Close();
        error = port ? "cannot bind UDP port " + std::to_string(port) : std::string("cannot bind a UDP socket");
        return false;
    }
    return true;
}

bool DiscoverySocket::SendTo(const DiscoveryEndpoint& to, std::span<const uint8_t> message) {
    if (!IsOpen()) return false;
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, to.address.c_str()) != 0) return false;
    address.port = to.port;
    NetworkWriter writer;
    writer.WriteInt64(settings_.handshake);
    writer.WriteRaw(message);
    // The handshake counts towards the limit, so a message may be at most maxDatagramBytes - 8
    // bytes long.
    if (writer.Length() > settings_.maxDatagramBytes) return false;
    ENetBuffer buffer;
    // ENetBuffer has no const pointer; sending only reads the data.
    buffer.data = const_cast<uint8_t*>(writer.Data().data());
    buffer.dataLength = writer.Length();
    // A send that would block reports 0 bytes and an error a negative value, so both come back as
    // false.
    return enet_socket_send(impl_->socket, &address, &buffer, 1) == static_cast<int>(writer.Length());
}

bool DiscoverySocket::Broadcast(std::span<const uint8_t> message) {
    return SendTo({settings_.broadcastAddress, settings_.port}, message);
}

std::vector<DiscoveryDatagram> DiscoverySocket::ReceiveAll() {
    std::vector<DiscoveryDatagram> result;
    if (!IsOpen()) return result;
    // The extra byte tells a datagram one byte over the limit from one that just fits.
    std::vector<uint8_t> storage(settings_.maxDatagramBytes + 1);
    // Datagrams beyond the 256th read stay queued for the next call, and rejected ones count
    // towards that number.
    for (int guard = 0; guard < 256; ++guard) {  // bounded: a flood cannot stall the frame
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = storage.data();
        buffer.dataLength = storage.size();
        int received = enet_socket_receive(impl_->socket, &from, &buffer, 1);
        if (received <= 0) break;
        auto size = static_cast<size_t>(received);
        if (size > settings_.maxDatagramBytes) continue;  // oversized (or cut short by the buffer)
        NetworkReader reader(std::span<const uint8_t>(storage.data(), size));
        // ok() rejects datagrams too short to hold the handshake.
        if (reader.ReadInt64() != settings_.handshake || !reader.ok()) continue;
        char text[64] = {};
        enet_address_get_host_ip(&from, text, sizeof text);
        auto rest = reader.ReadRaw(reader.Remaining());
        result.push_back({{text, from.port}, {rest.begin(), rest.end()}});
    }
    return result;
}

}  // namespace Korvane::Netcode
