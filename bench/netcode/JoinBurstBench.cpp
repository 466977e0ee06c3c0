// Sixteen clients joining a host on the test map within one second, all in this process over the
// in-memory transport on a virtual clock: the wall time of each host frame (its network, physics with
// sixteen new bodies, spawning) from the first join to two seconds after the last. Prints the host's
// frame rate over that time, its slowest frame, and how many joined and how many of their moves the host
// put back (none, for honest players).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchReport.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/content/GameContent.h"
#include "game/content/NetworkScenes.h"
#include "game/content/PeerSetup.h"
#include "game/net/KeshNetworkManager.h"
#include "netcode/MemoryTransport.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

using namespace Korvane;

int main() {
    Engine::Log::SetConsoleLevel(Engine::LogLevel::Error);
    constexpr int Clients = 16;
    constexpr double Frame = 1.0 / 60;
    double now = 0;
    Netcode::MemoryNetwork network{[&] { return now; }};
    std::vector<std::unique_ptr<Engine::Peer>> peers;
    auto addPeer = [&](const std::string& name) -> Engine::Peer& {
        peers.push_back(std::make_unique<Engine::Peer>(Engine::PeerOptions{name, {}}));
        Engine::Peer& peer = *peers.back();
        Content::SetUpPeer(peer, Content::PeerSystems::Test());
        Engine::PeerScope scope(peer);
        Content::NetworkSetup setup;
        setup.makeTransport = [&network, name] { return network.CreateTransport(name); };
        Content::RegisterNetworkContent(setup);
        Content::RegisterGameContent();
        peer.Scenes().LoadScene(Content::kMenuScene);
        return peer;
    };
    auto step = [&](std::vector<double>* hostFrames) {
        now += Frame;
        for (auto& p : peers) {
            const double seconds = Bench::SecondsOf([&] { p->RunFrame(static_cast<float>(Frame)); });
            if (hostFrames && p == peers.front()) hostFrames->push_back(seconds);
        }
    };

    Engine::Peer& host = addPeer("host");
    for (int i = 0; i < Clients; ++i) addPeer("client" + std::to_string(i));
    step(nullptr);
    {
        Engine::PeerScope scope(host);
        KeshNetworkManager::Singleton()->StartHost();
        KeshNetworkManager::Singleton()->ServerChangeScene(Content::kTestMapScene);
    }
    for (int i = 0; i < 60; ++i) step(nullptr);

    // One client every 1/16 s, then two seconds more.
    std::vector<double> hostFrames;
    const int joinEvery = 60 / Clients;
    for (int frame = 0; frame < 60 + 120; ++frame) {
        if (frame % joinEvery == 0 && frame / joinEvery < Clients) {
            Engine::Peer& client = *peers[static_cast<size_t>(1 + frame / joinEvery)];
            Engine::PeerScope scope(client);
            auto* manager = KeshNetworkManager::Singleton();
            manager->networkAddress = "host";
            manager->StartClient();
        }
        step(&hostFrames);
    }

    auto& server = Netcode::NetworkSystem::Of(host).server();
    std::uint64_t corrected = 0;
    int players = 0;
    for (auto& [netId, identity] : server.spawned())
        if (auto* sync = identity->sceneObject().GetComponent<Netcode::NetworkTransform>()) {
            corrected += sync->refusedMoveCount();
            players += identity->connectionToClient() != nullptr ? 1 : 0;
        }
    double total = 0, worst = 0;
    for (double s : hostFrames) {
        total += s;
        worst = std::max(worst, s);
    }
    Bench::Report("netcode.join_burst.host_frames_per_second", static_cast<double>(hostFrames.size()) / total, "frames/s");
    Bench::Report("netcode.join_burst.host_slowest_frame", worst * 1000, "ms");
    Bench::Report("netcode.join_burst.players_admitted", players, "players");
    Bench::Report("netcode.join_burst.moves_corrected", static_cast<double>(corrected), "moves");
    return players == Clients + 1 ? 0 : 1;
}
