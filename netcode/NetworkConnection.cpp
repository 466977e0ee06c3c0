/*
 * Collects outgoing messages into one batch per channel and passes each batch on as a single
 * packet. Typed sends and already framed ones both end up in a batch, which leaves when the next
 * message would overflow it or when Flush runs. SendPacket is the one virtual step, so the same
 * batching serves either direction.
 */
#include "netcode/NetworkConnection.h"

namespace Korvane::Netcode {
namespace {
// Unreliable packets are kept under a typical MTU so that ENet need not fragment them.
constexpr size_t kUnreliableBatchBytes = 1200;
constexpr size_t kReliableBatchBytes = 64 * 1024;

size_t BatchLimit(Channel channel) { return channel == Channel::Reliable ? kReliableBatchBytes : kUnreliableBatchBytes; }
}  // namespace

void NetworkConnection::SendRaw(MessageId id, std::span<const uint8_t> payload, Channel channel) {
    auto& batch = batches_[static_cast<int>(channel)];
    // A message is never split. With 1190 unreliable bytes waiting, a 20-byte payload passes 1200,
    // so the waiting batch goes first. An empty batch takes a message of any size, so an oversized
    // one still leaves, as a packet by itself.
    if (!batch.Empty() && batch.Length() + kMessageHeaderBytes + payload.size() > BatchLimit(channel)) {
        SendPacket(channel, batch.Data());
        batch.Clear();
    }
    batch.Add(id, payload);
}

void NetworkConnection::SendFramed(std::span<const uint8_t> messages, Channel channel) {
    auto& batch = batches_[static_cast<int>(channel)];
    // When all of them fit, none of them would have sent the batch first.
    if (batch.Length() + messages.size() <= BatchLimit(channel)) {
        batch.AddFramed(messages);
        return;
    }
    NetworkReader r(messages);
    while (r.ok() && !r.AtEnd()) {
        const MessageId id = r.ReadUInt16();
        const uint32_t count = r.ReadUInt32();
        const auto payload = r.ReadRaw(count);
        if (r.ok()) SendRaw(id, payload, channel);
    }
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
