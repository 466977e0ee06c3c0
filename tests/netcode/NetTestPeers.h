#pragma once
// Host and clients as peer contexts in one process, over the in-memory transport, on one virtual clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/MemoryTransport.h"
#include "netcode/NetworkManager.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode::Testing {

class NetTestPeers {
public:
    double now = 0;
    MemoryNetwork network{[this] { return now; }};
    std::vector<std::unique_ptr<Engine::Peer>> peers;
    float frame = 1.f / 60.f;
    // Gives each new peer its systems: the network alone for the replication layer's own suites; game
    // suites pass the game's test set-up (tests/support/TestPeer.h).
    std::function<void(Engine::Peer&)> addSystems = [](Engine::Peer& peer) {
        peer.AddSystem(std::make_unique<NetworkSystem>(peer));
    };

    // Set: the n-th peer added is seeded with it plus n, so that a run plays the same every time.
    std::optional<std::uint32_t> randomSeed;

    // A peer named `name`; `setUp` runs inside it (register templates and scenes there).
    Engine::Peer& AddPeer(const std::string& name, const std::function<void()>& setUp = {}) {
        std::optional<std::uint32_t> seed;
        if (randomSeed) seed = *randomSeed + static_cast<std::uint32_t>(peers.size());
        peers.push_back(std::make_unique<Engine::Peer>(Engine::PeerOptions{name, {}, seed}));
        auto& peer = *peers.back();
        addSystems(peer);
        Engine::PeerScope scope(peer);
        if (setUp) setUp();
        return peer;
    }

    // Adds a manager of type M on a persistent object, with a memory transport reachable at the peer's name.
    template <class M = NetworkManager>
    M* AddManager(Engine::Peer& peer) {
        Engine::PeerScope scope(peer);
        auto* object = Engine::SceneObject::Create("NetworkManager");
        auto* manager = object->AddComponent<M>();
        manager->transport = network.CreateTransport(peer.name());
        return manager;
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            now += frame;
            for (auto& p : peers) p->RunFrame(frame);
        }
    }
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / frame + 0.5)); }

    static NetworkSystem& Net(Engine::Peer& peer) { return NetworkSystem::Of(peer); }
};

// Runs `fn` with `peer` current.
template <class F>
auto In(Engine::Peer& peer, F&& fn) {
    Engine::PeerScope scope(peer);
    return fn();
}

}  // namespace Korvane::Netcode::Testing
