#pragma once
// What the replication layer needs from a transport: a server side with numbered connections, a client
// side with one connection, two channels, and events delivered from Poll() on the caller's thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "netcode/Uri.h"

namespace Korvane::Netcode {

enum class Channel : uint8_t {
    Reliable = 0,    // ordered, guaranteed
    Unreliable = 1,  // may be lost, duplicated never, newer may overtake older
};

struct TransportStats {
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Server side. Port 0 picks a free port where the transport can. Connection ids are > 0 and not reused while the server runs.
    virtual bool ServerStart(uint16_t port, std::string& error) = 0;
    virtual void ServerStop() = 0;
    virtual bool ServerActive() const = 0;
    // The port the server listens on (useful when it was started on port 0, "any free port").
    virtual uint16_t ServerPort() const = 0;
    virtual void ServerSend(int connectionId, Channel channel, std::span<const uint8_t> packet) = 0;
    // Closes the connection after what was already queued for it; raises no OnServerDisconnected.
    virtual void ServerDisconnect(int connectionId) = 0;
    virtual std::string ServerAddress(int connectionId) const = 0;
    // The address clients connect to; nullopt when this transport cannot give one.
    virtual std::optional<Uri> ServerUri() const = 0;
    // The most peers the server side admits from the next ServerStart on; transports without a limit
    // ignore it.
    virtual void SetServerPeerLimit(size_t /*peers*/) {}

    // Client side. A connection that fails is reported through OnClientDisconnected.
    virtual bool ClientConnect(const std::string& host, uint16_t port, std::string& error) = 0;
    // Closes the connection after what was already queued; raises no OnClientDisconnected.
    virtual void ClientDisconnect() = 0;
    virtual bool ClientConnected() const = 0;
    virtual void ClientSend(Channel channel, std::span<const uint8_t> packet) = 0;

    // Delivers every pending event through the callbacks below.
    virtual void Poll() = 0;
    virtual std::string Name() const = 0;

    std::function<void(int connectionId)> OnServerConnected;
    std::function<void(int connectionId, std::span<const uint8_t> packet, Channel channel)> OnServerData;
    std::function<void(int connectionId)> OnServerDisconnected;
    std::function<void()> OnClientConnected;
    std::function<void(std::span<const uint8_t> packet, Channel channel)> OnClientData;
    std::function<void()> OnClientDisconnected;

    TransportStats stats;
};

}  // namespace Korvane::Netcode
