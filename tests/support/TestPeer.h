#pragma once
// A peer as suites and benchmarks of the game build it: the game's own set-up with the test systems
// (everything the game simulates, nothing drawn or heard).
#include "engine/core/Peer.h"
#include "game/content/PeerSetup.h"
#include "tests/netcode/NetTestPeers.h"

namespace Korvane::TestSupport {

// Adds the test systems, or `systems`, to `peer`, which has none yet.
void AddTestSystems(Engine::Peer& peer, const Content::PeerSystems& systems = Content::PeerSystems::Test());

class TestPeer : public Engine::Peer {
public:
    explicit TestPeer(Engine::PeerOptions options = {},
                      const Content::PeerSystems& systems = Content::PeerSystems::Test());
};

// The in-memory network of game suites and benchmarks: every peer it adds is set up as a test peer.
class GameNetPeers : public Netcode::Testing::NetTestPeers {
public:
    GameNetPeers() {
        addSystems = [](Engine::Peer& peer) { AddTestSystems(peer); };
    }
};

}  // namespace Korvane::TestSupport
