#pragma once
// An in-process network for tests and benchmarks: transports created from one MemoryNetwork reach each
// other by name. Delivery follows the clock passed in (a virtual clock in tests), so every run is the same.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "netcode/Transport.h"

namespace Korvane::Netcode {

struct MemoryLinkSettings {
    double latency = 0;   // seconds one way, >= 0
    double jitter = 0;    // seconds of extra random delay, >= 0; unreliable packets may overtake each other
    double loss = 0;      // chance in [0, 1] that an unreliable packet is lost; reliable ones never are
    uint32_t seed = 1;    // of the loss and jitter draws
};

class MemoryTransport;

class MemoryNetwork {
public:
    explicit MemoryNetwork(std::function<double()> clock, MemoryLinkSettings settings = {});
    ~MemoryNetwork();
    MemoryNetwork(const MemoryNetwork&) = delete;
    MemoryNetwork& operator=(const MemoryNetwork&) = delete;

    // A transport whose server side is reached at `hostName`.
    std::unique_ptr<MemoryTransport> CreateTransport(const std::string& hostName);
    MemoryLinkSettings settings;

private:
    friend class MemoryTransport;
    enum class Kind { Connect, Accept, Data, Disconnect };
    struct Link {
        MemoryTransport* server = nullptr;
        MemoryTransport* client = nullptr;
        int serverConnectionId = 0;
        bool open = true;
        double lastReliableToServer = 0;
        double lastReliableToClient = 0;
    };
    struct InFlight {
        double at;
        uint64_t order;
        int link;
        bool toServer;
        Kind kind;
        Channel channel;
        std::vector<uint8_t> bytes;
    };

    void Queue(int link, bool toServer, Kind kind, Channel channel, std::span<const uint8_t> bytes);
    void Forget(MemoryTransport* transport);
    double Now() const { return clock_(); }

    std::function<double()> clock_;
    std::mt19937 random_;
    std::map<std::string, MemoryTransport*> listening_;  // "host:port" → server
    // Link n at n − 1: ids are handed out in turn and links are never dropped, and a deque keeps each
    // where it is as more are added.
    std::deque<Link> links_;
    Link& LinkAt(int id) { return links_.at(static_cast<size_t>(id - 1)); }
    std::vector<InFlight> inFlight_;
    std::vector<std::vector<uint8_t>> spareBuffers_;  // of delivered packets, for the next ones queued
    uint64_t nextOrder_ = 0;
    std::vector<MemoryTransport*> transports_;
};

class MemoryTransport final : public Transport {
public:
    ~MemoryTransport() override;

    bool ServerStart(uint16_t port, std::string& error) override;
    void ServerStop() override;
    bool ServerActive() const override { return serverPort_ != 0; }
    uint16_t ServerPort() const override { return serverPort_; }
    void ServerSend(int connectionId, Channel channel, std::span<const uint8_t> packet) override;
    void ServerDisconnect(int connectionId) override;
    std::string ServerAddress(int connectionId) const override;
    std::optional<Uri> ServerUri() const override;

    bool ClientConnect(const std::string& host, uint16_t port, std::string& error) override;
    void ClientDisconnect() override;
    bool ClientConnected() const override { return clientConnected_; }
    void ClientSend(Channel channel, std::span<const uint8_t> packet) override;

    void Poll() override;
    std::string Name() const override { return "MemoryTransport(" + hostName_ + ")"; }

    const std::string& HostName() const { return hostName_; }

private:
    friend class MemoryNetwork;
    MemoryTransport(MemoryNetwork* network, std::string hostName) : network_(network), hostName_(std::move(hostName)) {}

    MemoryNetwork* network_;
    std::string hostName_;
    uint16_t serverPort_ = 0;
    int nextConnectionId_ = 1;
    // (connection id, link) by connection id: looked up for every packet the server sends.
    std::vector<std::pair<int, int>> serverLinks_;
    int clientLink_ = 0;
    bool clientConnected_ = false;
    std::vector<MemoryNetwork::InFlight> due_;  // Poll's, lent out while it runs
};

}  // namespace Korvane::Netcode
