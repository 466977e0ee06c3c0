#include "tests/fuzz/FuzzTargets.h"

#include <cstdlib>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/content/PeerSetup.h"
#include "game/content/NetworkScenes.h"
#include "game/net/KeshNetworkDiscovery.h"
#include "game/net/KeshNetworkManager.h"
#include "netcode/MemoryTransport.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Fuzz {
namespace {

using Netcode::NetworkSystem;

// Stops the process loudly when the layer's bookkeeping no longer adds up.
void Check(bool condition, const char* what) {
    if (!condition) {
        Engine::Log::Error(std::string("fuzz invariant broken: ") + what);
        std::abort();
    }
}

void CheckConsistent(Engine::Peer& peer) {
    auto& net = NetworkSystem::Of(peer);
    for (auto& [netId, identity] : net.server().spawned()) Check(identity->netId() == netId, "server spawned table");
    for (auto& [netId, identity] : net.client().spawned()) Check(identity->netId() == netId, "client spawned table");
    for (auto& [id, conn] : net.server().connections()) {
        Check(conn->connectionId == id, "connection table");
        for (uint32_t owned : conn->owned) Check(net.server().FindSpawned(owned) != nullptr, "owned object spawned");
    }
}

struct World {
    double now = 0;
    Netcode::MemoryNetwork network{[this] { return now; }};
    std::unique_ptr<Engine::Peer> peer;

    Engine::Peer& AddGamePeer(const std::string& name) {
        peer = std::make_unique<Engine::Peer>(Engine::PeerOptions{name, {}});
        Content::SetUpPeer(*peer, Content::PeerSystems::Test());
        Engine::PeerScope scope(*peer);
        Content::NetworkSetup setup;
        setup.makeTransport = [this, name] { return network.CreateTransport(name); };
        Content::RegisterNetworkContent(setup);
        peer->Scenes().LoadScene(Content::kMenuScene);
        return *peer;
    }
    void Frames(int count, Netcode::Transport* extra = nullptr) {
        for (int i = 0; i < count; ++i) {
            now += 1.0 / 60;
            peer->RunFrame(1.f / 60);
            if (extra) extra->Poll();
        }
    }
};

}  // namespace

void PacketToServer(const uint8_t* data, size_t size) {
    Engine::Log::SetConsoleLevel(Engine::LogLevel::Error);
    World world;
    auto& host = world.AddGamePeer("host");
    world.Frames(1);
    { Engine::PeerScope scope(host); KeshNetworkManager::Singleton()->StartHost(); }
    auto raw = world.network.CreateTransport("raw");
    std::string error;
    raw->ClientConnect("host", 7777, error);
    world.Frames(3, raw.get());
    raw->ClientSend(Netcode::Channel::Reliable, {data, size});
    raw->ClientSend(Netcode::Channel::Unreliable, {data, size});
    world.Frames(3, raw.get());
    CheckConsistent(host);
    auto& net = NetworkSystem::Of(host);
    Check(net.server().active(), "server still running");
    Check(net.server().FindConnection(0) != nullptr, "host's own connection kept");
}

void PacketToClient(const uint8_t* data, size_t size) {
    Engine::Log::SetConsoleLevel(Engine::LogLevel::Error);
    World world;
    auto& client = world.AddGamePeer("client");
    world.Frames(1);
    auto fakeServer = world.network.CreateTransport("server");
    int connection = 0;
    fakeServer->OnServerConnected = [&](int id) { connection = id; };
    std::string error;
    fakeServer->ServerStart(7777, error);
    {
        Engine::PeerScope scope(client);
        auto* manager = KeshNetworkManager::Singleton();
        manager->networkAddress = "server";
        manager->StartClient();
    }
    world.Frames(3, fakeServer.get());
    if (connection != 0) fakeServer->ServerSend(connection, Netcode::Channel::Reliable, {data, size});
    world.Frames(3, fakeServer.get());
    CheckConsistent(client);
}

void DiscoveryMessage(const uint8_t* data, size_t size) {
    Netcode::NetworkReader requestReader({data, size});
    DiscoveryRequest request;
    request.Deserialize(requestReader);
    Netcode::NetworkReader responseReader({data, size});
    DiscoveryResponse response;
    if (response.Deserialize(responseReader) && responseReader.ok()) {
        // A response that reads must write back to the same bytes it came from (up to the URI's spelling).
        Netcode::NetworkWriter w;
        response.Serialize(w);
        Netcode::NetworkReader again(w.Data());
        DiscoveryResponse twice;
        Check(twice.Deserialize(again) && again.ok() && twice.RoomName == response.RoomName &&
                  twice.serverId == response.serverId && twice.uri == response.uri,
              "discovery response round trip");
    }
}

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"packet_to_server", PacketToServer},
        {"packet_to_client", PacketToClient},
        {"discovery_message", DiscoveryMessage},
    };
    return targets;
}

}  // namespace Korvane::Fuzz
