#pragma once
// The UDP socket under LAN discovery: requests are broadcast, responses come back to the sender.
//
// Datagram layout: int64 handshake value | message bytes (the discovery request or response form).
// Datagrams with another handshake value, or shorter than it, are ignored.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Korvane::Netcode {

struct DiscoverySettings {
    uint16_t port = 47777;                          // where hosts listen for requests
    std::string broadcastAddress = "255.255.255.255";  // where searching clients send requests
    int64_t handshake = 0x4B4F5256414E4531;         // both sides must share it
    float broadcastInterval = 3;                    // seconds between requests while searching, > 0
    size_t maxDatagramBytes = 1400;
};

struct DiscoveryEndpoint {
    std::string address;  // IPv4 text
    uint16_t port = 0;
};

struct DiscoveryDatagram {
    DiscoveryEndpoint from;
    std::vector<uint8_t> message;  // the bytes after the handshake value
};

class DiscoverySocket {
public:
    explicit DiscoverySocket(DiscoverySettings settings);
    ~DiscoverySocket();
    DiscoverySocket(const DiscoverySocket&) = delete;
    DiscoverySocket& operator=(const DiscoverySocket&) = delete;

    // Host side: listen on the discovery port (shared with other hosts on this machine).
    bool OpenForServer(std::string& error);
    // Client side: an ephemeral port allowed to broadcast.
    bool OpenForClient(std::string& error);
    void Close();
    bool IsOpen() const;
    // The local port the socket is bound to (0 when closed).
    uint16_t LocalPort() const;

    bool SendTo(const DiscoveryEndpoint& to, std::span<const uint8_t> message);
    bool Broadcast(std::span<const uint8_t> message);
    // Everything waiting on the socket with the right handshake value; never blocks.
    std::vector<DiscoveryDatagram> ReceiveAll();

    const DiscoverySettings& settings() const { return settings_; }

private:
    bool Open(uint16_t port, bool shared, std::string& error);
    struct Impl;
    DiscoverySettings settings_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Korvane::Netcode
