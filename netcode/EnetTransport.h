#pragma once
// UDP transport over ENet: channel 0 reliable ordered, channel 1 unreliable.
#include <cstdint>
#include <memory>

#include "netcode/Transport.h"

namespace Korvane::Netcode {

struct EnetTransportSettings {
    size_t maxConnections = 16;  // server peers, >= 1
    // Connection time-outs (ENet's own defaults): a peer is dropped once `timeoutLimit` resends went
    // unanswered and `timeoutMinimumMs` passed, or after `timeoutMaximumMs` in any case.
    uint32_t timeoutLimit = 32;
    uint32_t timeoutMinimumMs = 5000;
    uint32_t timeoutMaximumMs = 30000;
    // ENet's packet throttle drops unreliable packets whenever a round trip is a little slower than the
    // last one, which on a LAN (round trips near 0 ms) means position updates are dropped at random.
    // A deceleration of 0 keeps the throttle fully open. Units: milliseconds, and 1/32 steps.
    uint32_t throttleIntervalMs = 5000;
    uint32_t throttleAcceleration = 32;
    uint32_t throttleDeceleration = 0;
    std::string uriScheme = "enet";
};

class EnetTransport final : public Transport {
public:
    explicit EnetTransport(EnetTransportSettings settings = {});
    ~EnetTransport() override;

    bool ServerStart(uint16_t port, std::string& error) override;
    void ServerStop() override;
    bool ServerActive() const override;
    uint16_t ServerPort() const override;
    void ServerSend(int connectionId, Channel channel, std::span<const uint8_t> packet) override;
    void ServerDisconnect(int connectionId) override;
    std::string ServerAddress(int connectionId) const override;
    std::optional<Uri> ServerUri() const override;
    void SetServerPeerLimit(size_t peers) override { settings_.maxConnections = peers; }

    bool ClientConnect(const std::string& host, uint16_t port, std::string& error) override;
    void ClientDisconnect() override;
    bool ClientConnected() const override;
    void ClientSend(Channel channel, std::span<const uint8_t> packet) override;

    void Poll() override;
    std::string Name() const override { return "EnetTransport"; }

    const EnetTransportSettings& settings() const { return settings_; }

private:
    struct Impl;
    EnetTransportSettings settings_;
    std::unique_ptr<Impl> impl_;
};

// This device's host name, or "" when the system does not give one.
std::string LocalHostName();
// The first IPv4 address the host name resolves to, as text; nullopt when there is none.
std::optional<std::string> ResolveFirstIPv4(const std::string& hostName);

}  // namespace Korvane::Netcode
