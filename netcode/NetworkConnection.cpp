#include "netcode/NetworkConnection.h"

namespace Korvane::Netcode {
namespace {
// Unreliable packets are kept under a typical MTU so that ENet need not fragment them.
constexpr size_t kUnreliableBatchBytes = 1200;
constexpr size_t kReliableBatchBytes = 64 * 1024;
}  // namespace

void NetworkConnection::SendRaw(MessageId id, std::span<const uint8_t> payload, Channel channel) {
    auto& batch = batches_[static_cast<int>(channel)];
    size_t limit = channel == Channel::Reliable ? kReliableBatchBytes : kUnreliableBatchBytes;
    if (!batch.Empty() && batch.Length() + kMessageHeaderBytes + payload.size() > limit) {
        SendPacket(channel, batch.Data());
        batch.Clear();
    }
    batch.Add(id, payload);
}

void NetworkConnection::Flush() {
    for (int c = 0; c < 2; ++c) {
        if (batches_[c].Empty()) continue;
        SendPacket(static_cast<Channel>(c), batches_[c].Data());
        batches_[c].Clear();
    }
}

void NetworkConnectionToClient::SendPacket(Channel channel, std::span<const uint8_t> packet) {
    if (transport_) transport_->ServerSend(connectionId, channel, packet);
}

void NetworkConnectionToServer::SendPacket(Channel channel, std::span<const uint8_t> packet) {
    if (transport_) transport_->ClientSend(channel, packet);
}

}  // namespace Korvane::Netcode
