// Bytes per second each client receives and sends when 16 players move every frame, at the default send
// rate, over the in-memory transport on the virtual clock.
#include <cmath>

#include "bench/common/BenchReport.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "netcode/MemoryTransport.h"
#include "netcode/NetworkManager.h"
#include "netcode/NetworkTransform.h"
#include "netcode/NetworkSystem.h"

using namespace Korvane;
using namespace Korvane::Netcode;

// Runs 16 peers in one process, the first as host and the rest as clients, joined by an in-memory
// network that reads its time from a local variable. Each step advances that time and then runs
// one frame on every peer in turn. After a settling period the transport counters are copied, the
// players are driven round a circle, and the reports use the growth of the counters since that
// copy, which keeps the traffic of joining out of the figures.
int main() {
    const int players = 16;
    const float frame = 1.f / 60.f;
    const double seconds = 10;
    double now = 0;
    // Captures now by reference, so each advance in step reaches the network. It is declared
    // before the network and therefore outlives it.
    MemoryNetwork network([&] { return now; });
    std::vector<std::unique_ptr<Engine::Peer>> peers;
    std::vector<MemoryTransport*> transports;
    for (int i = 0; i < players; ++i) {
        peers.push_back(std::make_unique<Engine::Peer>(Engine::PeerOptions{"p" + std::to_string(i), {}}));
        peers.back()->AddSystem(std::make_unique<NetworkSystem>(*peers.back()));
        Engine::PeerScope scope(*peers.back());
        // Registered once per peer, inside that peer's scope, and before StartHost or StartClient
        // can ask for the template.
        Engine::Templates::Register("Player", [] {
            auto* o = Engine::SceneObject::Create("Player");
            o->AddComponent<NetworkIdentity>();
            o->AddComponent<NetworkTransform>();
            return o;
        });
        auto* m = Engine::SceneObject::Create("Manager")->AddComponent<NetworkManager>();
        auto transport = network.CreateTransport(i == 0 ? "host" : "c" + std::to_string(i));
        // The raw pointer is taken before ownership moves to the manager two lines on. It is valid
        // as long as that manager keeps the transport, and the counters are read through it at the
        // end.
        transports.push_back(transport.get());
        m->transport = std::move(transport);
        m->playerTemplate = "Player";
        m->networkAddress = "host";
        m->maxConnections = players;
        // Peer 0 comes first in the loop, so the host has started before any client does.
        if (i == 0) m->StartHost();
        else m->StartClient();
    }
    auto step = [&] {
        // Time moves before the frames run, so all peers in a step see the same clock value.
        now += frame;
        for (auto& p : peers) p->RunFrame(frame);
    };
    // 60 frames are one simulated second, for clients to connect and players to spawn.
    for (int i = 0; i < 60; ++i) step();

    std::vector<TransportStats> before;
    for (auto* t : transports) before.push_back(t->stats);
    int frames = static_cast<int>(seconds / frame);
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < players; ++i) {
            auto* local = NetworkSystem::Of(*peers[i]).client().localPlayer();
            // A peer whose player has not spawned yet is skipped for this frame.
            if (!local) continue;
            // Each frame adds 0.05 rad, about 0.5 units along the circle of radius 10.
            // Neighbouring players are 10 * 0.05 = 0.5 rad apart, so they don't move in unison.
            float angle = (f + i * 10) * 0.05f;
            local->sceneObject().transform().SetPosition({std::cos(angle) * 10, 0, std::sin(angle) * 10});
            // 57.3 is roughly the number of degrees in a radian, as Euler takes degrees.
            local->sceneObject().transform().SetRotation(Engine::Quaternion::Euler(0, angle * 57.3f, 0));
        }
        step();
    }
    double received = 0, sent = 0;
    // Starts at 1 to leave out the host, which is reported separately below.
    for (int i = 1; i < players; ++i) {
        received += static_cast<double>(transports[i]->stats.bytesReceived - before[i].bytesReceived);
        sent += static_cast<double>(transports[i]->stats.bytesSent - before[i].bytesSent);
    }
    int clients = players - 1;
    Bench::Report("netcode.transforms16.client_received", received / clients / seconds, "bytes/s per client");
    Bench::Report("netcode.transforms16.client_sent", sent / clients / seconds, "bytes/s per client");
    // The host's total for all clients together, so it is not divided by their number.
    Bench::Report("netcode.transforms16.host_sent",
                  static_cast<double>(transports[0]->stats.bytesSent - before[0].bytesSent) / seconds, "bytes/s");
    // The run passes only if the first client knows exactly 16 spawned objects, one per player.
    size_t seen = NetworkSystem::Of(*peers[1]).client().spawned().size();
    return seen == static_cast<size_t>(players) ? 0 : 1;
}
