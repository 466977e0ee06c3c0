/*
 * Runs both halves of LAN discovery on up to two sockets, one answering requests and one
 * searching. A socket that exists marks its half as running, so a failed open drops it again.
 * Update polls both and passes each datagram to the virtual handlers, which may stop discovery
 * while it is still looping.
 */
#include "netcode/NetworkDiscovery.h"

#include "engine/core/Time.h"

namespace Korvane::Netcode {

int64_t NetworkDiscoveryCore::RandomLong() {
    std::random_device device;
    // Two draws fill the two halves: high 1 and low 2 give 0x100000002. Shifting needs the 64-bit
    // type.
    uint64_t high = device(), low = device();
    return static_cast<int64_t>((high << 32) ^ low);
}

void NetworkDiscoveryCore::AdvertiseServer() {
    serverSocket_ = std::make_unique<DiscoverySocket>(settings);
    std::string error;
    if (!serverSocket_->OpenForServer(error)) {
        Engine::Log::Error("Network discovery cannot advertise: " + error);
        serverSocket_.reset();
    }
}

void NetworkDiscoveryCore::StartDiscovery() {
    clientSocket_ = std::make_unique<DiscoverySocket>(settings);
    std::string error;
    if (!clientSocket_->OpenForClient(error)) {
        Engine::Log::Error("Network discovery cannot search: " + error);
        clientSocket_.reset();
        return;
    }
    BroadcastRequest();
}

void NetworkDiscoveryCore::StopDiscovery() {
    serverSocket_.reset();
    clientSocket_.reset();
}

// Needs an open client socket, which both callers ensure. The next time is set even after a failed
// broadcast, so a retry waits a full interval.
void NetworkDiscoveryCore::BroadcastRequest() {
    NetworkWriter w;
    WriteRequest(w);
    if (!clientSocket_->Broadcast(w.Data())) Engine::Log::Warning("Network discovery: broadcast failed");
    nextBroadcast_ = Engine::Time::unscaledTime() + settings.broadcastInterval;
}

void NetworkDiscoveryCore::SendResponse(std::span<const uint8_t> message, const DiscoveryEndpoint& to) {
    if (serverSocket_) serverSocket_->SendTo(to, message);
}

void NetworkDiscoveryCore::Update() {
    if (serverSocket_) {
        for (auto& datagram : serverSocket_->ReceiveAll()) {
            NetworkReader r(datagram.message);
            OnRequestDatagram(r, datagram.from);
            // The handler may have called StopDiscovery, which frees the socket; the datagrams
            // left over are then dropped.
            if (!serverSocket_) break;
        }
    }
    if (clientSocket_) {
        if (Engine::Time::unscaledTime() >= nextBroadcast_) BroadcastRequest();
        for (auto& datagram : clientSocket_->ReceiveAll()) {
            NetworkReader r(datagram.message);
            OnResponseDatagram(r, datagram.from);
            if (!clientSocket_) break;
        }
    }
}

}  // namespace Korvane::Netcode
