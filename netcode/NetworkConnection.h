#pragma once
// A connection between the server and one client. The server holds a NetworkConnectionToClient per
// client (the host's own client has a local one with no socket); a client holds one
// NetworkConnectionToServer. Messages are batched per channel and flushed once a frame.
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "netcode/MessageFraming.h"
#include "netcode/NetworkMessages.h"
#include "netcode/RateBudget.h"
#include "netcode/Transport.h"

namespace Korvane::Netcode {

class NetworkIdentity;

struct LocalPacket {
    Channel channel;
    std::vector<uint8_t> bytes;
};

class NetworkConnection {
public:
    virtual ~NetworkConnection() = default;

    int connectionId = 0;  // 0 for the host's local connection
    bool isAuthenticated = false;
    bool isReady = false;
    std::string address;
    Engine::Ref<NetworkIdentity> identity;  // the player object, when it has one

    template <NetworkMessage T>
    void Send(const T& message, Channel channel = Channel::Reliable) {
        scratch_.Reset();
        message.Serialize(scratch_);
        SendRaw(T::kId, scratch_.Data(), channel);
    }
    void SendRaw(MessageId id, std::span<const uint8_t> payload, Channel channel);
    // Messages framed already (a MessageBatch's data), batched as SendRaw would batch each of them.
    void SendFramed(std::span<const uint8_t> messages, Channel channel);
    // Hands the batched messages to the transport (or the local queue).
    void Flush();
    virtual bool isLocal() const { return false; }

protected:
    virtual void SendPacket(Channel channel, std::span<const uint8_t> packet) = 0;

private:
    MessageBatch batches_[2];
    NetworkWriter scratch_;
};

class NetworkConnectionToClient : public NetworkConnection {
public:
    NetworkConnectionToClient(int id, Transport* transport) : transport_(transport) { connectionId = id; }
    // Net ids of every object this connection has authority over (its player included).
    std::set<uint32_t> owned;
    // Server side: when the transport connected it (server clock, seconds), and what it may send.
    double connectedAt = 0;
    RateBudget inboundMessages;
    RateBudget inboundBytes;

protected:
    void SendPacket(Channel channel, std::span<const uint8_t> packet) override;

private:
    Transport* transport_;
};

class NetworkConnectionToServer : public NetworkConnection {
public:
    explicit NetworkConnectionToServer(Transport* transport) : transport_(transport) {}

protected:
    void SendPacket(Channel channel, std::span<const uint8_t> packet) override;

private:
    Transport* transport_;
};

// The host's pair of connections: what one side sends lands in the other side's queue.
class LocalConnectionToClient final : public NetworkConnectionToClient {
public:
    explicit LocalConnectionToClient(std::deque<LocalPacket>* clientInbox)
        : NetworkConnectionToClient(0, nullptr), inbox_(clientInbox) {
        address = "localhost";
    }
    bool isLocal() const override { return true; }

protected:
    void SendPacket(Channel channel, std::span<const uint8_t> packet) override {
        inbox_->push_back({channel, {packet.begin(), packet.end()}});
    }

private:
    std::deque<LocalPacket>* inbox_;
};

class LocalConnectionToServer final : public NetworkConnectionToServer {
public:
    explicit LocalConnectionToServer(std::deque<LocalPacket>* serverInbox)
        : NetworkConnectionToServer(nullptr), inbox_(serverInbox) {
        address = "localhost";
    }
    bool isLocal() const override { return true; }

protected:
    void SendPacket(Channel channel, std::span<const uint8_t> packet) override {
        inbox_->push_back({channel, {packet.begin(), packet.end()}});
    }

private:
    std::deque<LocalPacket>* inbox_;
};

}  // namespace Korvane::Netcode
