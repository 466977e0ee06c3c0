#pragma once
// A networked match in one process: a host and its clients on the in-memory network, each spawning the same
// player template, started and joined.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/netcode/NetTestPeers.h"
#include "tests/support/TestPeer.h"

namespace Korvane::TestSupport {

// Adds one peer a name to `net` (the first is the host, the others connect to it), runs `setUp` inside each
// and gives each a network manager that spawns `playerTemplate`. Returns the peers in the order named.
inline std::vector<Engine::Peer*> AddMatchPeers(Netcode::Testing::NetTestPeers& net,
                                                std::initializer_list<const char*> names,
                                                const std::function<void()>& setUp, const std::string& playerTemplate) {
    std::vector<Engine::Peer*> peers;
    for (const char* name : names) peers.push_back(&net.AddPeer(name, setUp));
    for (Engine::Peer* p : peers) {
        auto* m = net.AddManager(*p);
        m->playerTemplate = playerTemplate;
        if (p != peers.front()) m->networkAddress = peers.front()->name();
    }
    return peers;
}

// Starts the host, then every client, and runs `joinFrames` frames for them to join and spawn their players.
inline ::testing::AssertionResult StartMatch(Netcode::Testing::NetTestPeers& net, const std::vector<Engine::Peer*>& peers,
                                             int joinFrames = 10) {
    using Netcode::NetworkSystem;
    using Netcode::Testing::In;
    net.Step();
    for (Engine::Peer* p : peers) {
        const bool host = p == peers.front();
        const bool started = In(*p, [&] {
            auto& manager = *NetworkSystem::Of(*p).manager;
            return host ? manager.StartHost() : manager.StartClient();
        });
        if (!started) return ::testing::AssertionFailure() << p->name() << (host ? " did not host" : " did not connect");
    }
    net.Step(joinFrames);
    return ::testing::AssertionSuccess();
}

// A fixture with a host and two clients, a and b, added but not yet started.
class HostAndTwoClients : public ::testing::Test {
protected:
    Netcode::Testing::NetTestPeers net;
    Engine::Peer* host = nullptr;
    Engine::Peer* a = nullptr;
    Engine::Peer* b = nullptr;

    std::vector<Engine::Peer*> AddPeers(const std::function<void()>& setUp, const std::string& playerTemplate) {
        auto peers = AddMatchPeers(net, {"host", "a", "b"}, setUp, playerTemplate);
        host = peers[0];
        a = peers[1];
        b = peers[2];
        return peers;
    }
};

// The same with every peer set up as the game's test peer (tests/support/TestPeer.h).
class GameHostAndTwoClients : public HostAndTwoClients {
protected:
    GameHostAndTwoClients() {
        net.addSystems = [](Engine::Peer& peer) { AddTestSystems(peer); };
    }
};

}  // namespace Korvane::TestSupport
