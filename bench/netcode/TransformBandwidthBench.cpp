// What replicating 16 moving players costs each client, over real ENet on loopback at the default 30 Hz:
// a host (with its own player) and 15 clients in this process, in real time, each client reaching the host
// through a UDP proxy on 127.0.0.1 that this bench starts and that counts every datagram.
//
// Printed side by side, first on a clean link, then with 5 % of datagrams lost and 100 ms of delay each
// way: bytes per client per second received as payload (our packets) and on the wire (the datagrams with
// ENet's headers and acknowledgements, plus 28 bytes of IPv4 and UDP header each); on the lossy link also
// how far behind the newest snapshot each client shows the others (the interpolation delay), how far
// behind the server's clock, and the largest distance seen between a client's view of a player and the
// server's pose of it at the moment shown.
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "bench/common/BenchReport.h"
#include "bench/netcode/LoopbackProxy.h"
#include "engine/core/Peer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "netcode/EnetTransport.h"
#include "netcode/NetworkManager.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

using namespace Korvane;
using namespace Korvane::Netcode;
using Bench::LoopbackProxy;
using Bench::ProxySettings;
using Engine::Quaternion;
using Engine::Vector3;

namespace {

constexpr int kPlayers = 16;
constexpr float kRunSpeed = 6;  // metres per second
constexpr float kRadius = 8;

// Player `i` runs a circle of its own inside a 96 m box, facing where it goes.
void PoseOf(int i, double t, Vector3& position, Quaternion& rotation) {
    double angle = t * kRunSpeed / kRadius + i;
    Vector3 centre{static_cast<float>((i % 4) * 20 - 30), 0, static_cast<float>((i / 4) * 20 - 30)};
    position = centre + Vector3{static_cast<float>(std::cos(angle) * kRadius), 0, static_cast<float>(std::sin(angle) * kRadius)};
    rotation = Quaternion::Euler(0, static_cast<float>(-angle * 180 / 3.14159265358979), 0);
}

struct Sample {
    double time;
    Vector3 position;
};

Vector3 At(const std::vector<Sample>& history, double t) {
    auto it = std::lower_bound(history.begin(), history.end(), t, [](const Sample& s, double v) { return s.time < v; });
    if (it == history.begin()) return it->position;
    if (it == history.end()) return history.back().position;
    float f = static_cast<float>((t - (it - 1)->time) / (it->time - (it - 1)->time));
    return Vector3::Lerp((it - 1)->position, it->position, f);
}

struct Figures {
    double payload = 0, wire = 0, sent = 0;           // bytes per client per second
    double interpolationDelay = 0, behindServer = 0;  // seconds, averaged over clients and frames
    double maxError = 0;                              // metres
};

Figures Measure(const ProxySettings& link, double warmUp, double seconds) {
    std::vector<std::unique_ptr<Engine::Peer>> peers;
    std::vector<Transport*> transports;
    std::unique_ptr<LoopbackProxy> proxy;
    for (int i = 0; i < kPlayers; ++i) {
        peers.push_back(std::make_unique<Engine::Peer>(Engine::PeerOptions{"p" + std::to_string(i), {}}));
        auto& peer = *peers.back();
        peer.AddSystem(std::make_unique<NetworkSystem>(peer));
        Engine::PeerScope scope(peer);
        Engine::Templates::Register("Player", [] {
            auto* o = Engine::SceneObject::Create("Player");
            o->AddComponent<NetworkIdentity>();
            o->AddComponent<NetworkTransform>();
            return o;
        });
        auto* m = Engine::SceneObject::Create("Manager")->AddComponent<NetworkManager>();
        m->transport = std::make_unique<EnetTransport>();
        transports.push_back(m->transport.get());
        m->playerTemplate = "Player";
        m->maxConnections = kPlayers;
        if (i == 0) {
            m->port = 0;
            NetworkSystem::Of(peer).snapshotBounds = {{-48, -16, -48}, {48, 48, 48}};
            m->StartHost();
            proxy = std::make_unique<LoopbackProxy>(m->transport->ServerPort(), link);
        } else {
            m->networkAddress = "127.0.0.1";
            m->port = proxy->port();
            m->StartClient();
        }
    }

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    auto last = Clock::now(), deadline = last;
    std::map<uint32_t, std::vector<Sample>> history;
    std::vector<TransportStats> before;
    std::vector<LoopbackProxy::Counts> wireBefore;
    Figures f;
    double delaySum = 0, behindSum = 0;
    long delayCount = 0;
    bool measuring = false;
    double measureStart = 0;
    for (;;) {
        deadline += period;
        std::this_thread::sleep_until(deadline);
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        double t = peers[0]->time().unscaledTime;
        for (int i = 0; i < kPlayers; ++i) {
            Engine::PeerScope scope(*peers[i]);
            auto* mine = NetworkSystem::Of(*peers[i]).client().localPlayer();
            if (mine == nullptr) continue;
            Vector3 p;
            Quaternion q;
            PoseOf(i, t, p, q);
            mine->sceneObject().transform().SetPosition(p);
            mine->sceneObject().transform().SetRotation(q);
        }
        for (auto& p : peers) p->RunFrame(dt);
        double serverNow = peers[0]->time().unscaledTime;
        auto& server = NetworkSystem::Of(*peers[0]).server();
        {
            Engine::PeerScope scope(*peers[0]);
            for (auto& [netId, identity] : server.spawned()) {
                Vector3 p;
                Quaternion q;
                identity->sceneObject().GetComponent<NetworkTransform>()->ServerPose(p, q);
                history[netId].push_back({serverNow, p});
            }
        }
        if (!measuring && serverNow >= warmUp) {
            measuring = true;
            measureStart = serverNow;
            for (auto* tr : transports) before.push_back(tr->stats);
            wireBefore = proxy->counts();
        }
        if (!measuring) continue;
        for (int v = 1; v < kPlayers; ++v) {
            Engine::PeerScope scope(*peers[v]);
            auto& client = NetworkSystem::Of(*peers[v]).client();
            for (auto& [netId, identity] : client.spawned()) {
                if (identity->isLocalPlayer() || !history.contains(netId)) continue;
                auto* sync = identity->sceneObject().GetComponent<NetworkTransform>();
                double shown = sync->InterpolationTime();
                f.maxError = std::max(f.maxError, static_cast<double>(Vector3::Distance(identity->sceneObject().transform().position(),
                                                                                           At(history[netId], shown))));
                delaySum += client.snapshots().latestServerTime() - shown;
                behindSum += serverNow - shown;
                ++delayCount;
            }
        }
        if (serverNow - measureStart >= seconds) break;
    }
    double elapsed = peers[0]->time().unscaledTime - measureStart;
    auto wire = proxy->counts();
    int clients = kPlayers - 1;
    for (int i = 1; i < kPlayers; ++i) {
        f.payload += static_cast<double>(transports[i]->stats.bytesReceived - before[i].bytesReceived);
        f.sent += static_cast<double>(transports[i]->stats.bytesSent - before[i].bytesSent);
    }
    for (size_t i = 0; i < wire.size(); ++i) {
        const auto& w0 = i < wireBefore.size() ? wireBefore[i] : LoopbackProxy::Counts{};
        f.wire += static_cast<double>(wire[i].toClientBytes - w0.toClientBytes) +
                  LoopbackProxy::kIpUdpHeaderBytes * static_cast<double>(wire[i].toClientDatagrams - w0.toClientDatagrams);
    }
    f.payload /= clients * elapsed;
    f.sent /= clients * elapsed;
    f.wire /= clients * elapsed;
    f.interpolationDelay = delayCount ? delaySum / delayCount : 0;
    f.behindServer = delayCount ? behindSum / delayCount : 0;
    size_t seen = NetworkSystem::Of(*peers[1]).client().spawned().size();
    if (seen != static_cast<size_t>(kPlayers)) std::fprintf(stderr, "only %zu of %d players reached a client\n", seen, kPlayers);
    for (auto& p : peers) {
        Engine::PeerScope scope(*p);
        if (auto* m = NetworkManager::singleton()) {
            m->StopClient();
            m->StopHost();
        }
    }
    return f;
}

}  // namespace

int main() {
    Figures clean = Measure({}, 2, 6);
    Bench::Report("netcode.players16.client_received_payload", clean.payload, "bytes/s per client");
    Bench::Report("netcode.players16.client_received_wire", clean.wire, "bytes/s per client (ENet, UDP, IPv4 headers)");
    Bench::Report("netcode.players16.client_sent_payload", clean.sent, "bytes/s per client");
    Figures lossy = Measure({0.1, 0.05, 7}, 3, 8);
    Bench::Report("netcode.players16_loss5_delay100.client_received_payload", lossy.payload, "bytes/s per client");
    Bench::Report("netcode.players16_loss5_delay100.client_received_wire", lossy.wire,
                  "bytes/s per client (ENet, UDP, IPv4 headers)");
    Bench::Report("netcode.players16_loss5_delay100.interpolation_delay", lossy.interpolationDelay * 1000,
                  "ms behind the newest snapshot");
    Bench::Report("netcode.players16_loss5_delay100.view_behind_server", lossy.behindServer * 1000, "ms behind the server");
    Bench::Report("netcode.players16_loss5_delay100.max_position_error", lossy.maxError, "metres");
    return 0;
}
