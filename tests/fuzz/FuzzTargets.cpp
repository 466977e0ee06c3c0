/*
 * Feeds arbitrary bytes to the network code and aborts when its bookkeeping stops adding up. The
 * two packet targets build a fresh World, connect a bare transport to a real game peer, cut the
 * input into packets and deliver them one per frame with a consistency check after each. The
 * discovery target needs no peer and tests decoding and encoding alone. Time in a World advances
 * by the frames it runs, not by the wall clock.
 */
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "game/content/PeerSetup.h"
#include "game/content/NetworkScenes.h"
#include "game/net/BasicAuthenticator_CheckVersion.h"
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
    // Abort works in every build type, unlike assert, and a fuzzer records it as a crash. The
    // message is logged first because nothing after the abort runs.
    if (!condition) {
        Engine::Log::Error(std::string("fuzz invariant broken: ") + what);
        std::abort();
    }
}

// Each table is keyed by an id that its entries also store, and the two must agree. An object
// listed as owned by a connection must still be spawned, or the list has outlived it. Empty tables
// pass.
void CheckConsistent(Engine::Peer& peer) {
    auto& net = NetworkSystem::Of(peer);
    for (auto& [netId, identity] : net.server().spawned()) Check(identity->netId() == netId, "server spawned table");
    for (auto& [netId, identity] : net.client().spawned()) Check(identity->netId() == netId, "client spawned table");
    for (auto& [id, conn] : net.server().connections()) {
        Check(conn->connectionId == id, "connection table");
        for (uint32_t owned : conn->owned) Check(net.server().FindSpawned(owned) != nullptr, "owned object spawned");
    }
}

// The bytes are a view into the fuzzer's input, so a packet must not outlive that buffer.
struct Packet {
    Netcode::Channel channel;
    std::span<const uint8_t> bytes;
};

// The input's flags byte and its packets (see FuzzTargets.h).
std::vector<Packet> SplitPackets(const uint8_t* data, size_t size, uint8_t& flags) {
    // After the flags byte, each packet has a three-byte header: the length, low byte first, then
    // a byte whose lowest bit picks the channel. The input 01 02 00 01 AA BB gives flags 1 and one
    // unreliable packet holding AA BB. Empty input gives flags 0 and no packets.
    std::vector<Packet> packets;
    flags = size > 0 ? data[0] : 0;
    size_t at = size > 0 ? 1 : 0;
    // A header needs all three bytes, so one or two left at the end are ignored.
    while (at + 3 <= size && packets.size() < MaxPackets) {
        const size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
        const auto channel = (data[at + 2] & 1) ? Netcode::Channel::Unreliable : Netcode::Channel::Reliable;
        at += 3;
        // A length beyond the end is cut to what is left: 500 with 4 bytes remaining takes 4. This
        // keeps the view inside the buffer and lets any input count as valid. The loop condition
        // ensures that the subtraction cannot wrap.
        const size_t take = std::min(length, size - at);
        packets.push_back({channel, {data + at, take}});
        at += take;
    }
    return packets;
}

// One batch holding one message, as a peer's connection frames it.
template <class Message>
std::vector<uint8_t> Framed(const Message& message) {
    Netcode::NetworkWriter w;
    message.Serialize(w);
    Netcode::MessageBatch batch;
    batch.Add(Message::kId, w.Data());
    // The bytes are copied out because the batch is a local that ends with this call.
    return {batch.Data().begin(), batch.Data().end()};
}

// The network reads the clock through a captured this, so a World must stay where it was built.
// The peer is declared last and so destroyed first, while the network behind its transport still
// exists.
struct World {
    double now = 0;
    Netcode::MemoryNetwork network{[this] { return now; }};
    std::unique_ptr<Engine::Peer> peer;

    // There is room for one peer: a second call would destroy the first and leave its returned
    // reference dangling.
    Engine::Peer& AddGamePeer(const std::string& name) {
        peer = std::make_unique<Engine::Peer>(Engine::PeerOptions{name, {}});
        Content::SetUpPeer(*peer, Content::PeerSystems::Test());
        Engine::PeerScope scope(*peer);
        Content::NetworkSetup setup;
        // The name is captured by value, so the factory can still be called after this function
        // has returned.
        setup.makeTransport = [this, name] { return network.CreateTransport(name); };
        Content::RegisterNetworkContent(setup);
        peer->Scenes().LoadScene(Content::kMenuScene);
        return *peer;
    }
    void Frames(int count, Netcode::Transport* extra = nullptr) {
        for (int i = 0; i < count; ++i) {
            // The network's clock moves before the peer runs, so messages are handled at the new
            // time.
            now += 1.0 / 60;
            peer->RunFrame(1.f / 60);
            // The extra transport belongs to no peer and has to be polled here. Coming after the
            // frame, the poll can pick up what the peer has just sent.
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
    uint8_t flags = 0;
    const std::vector<Packet> packets = SplitPackets(data, size, flags);
    // With the lowest flag bit set, the raw client logs in and asks for a player first, so the
    // input arrives from a joined client; without it, from one that has not authenticated. The
    // frames in between let the server handle the login before the ready message is sent.
    if (flags & 1) {
        raw->ClientSend(Netcode::Channel::Reliable, Framed(Authenticators::AuthRequestMessage{Version::versionCode, "Korvane LAN"}));
        world.Frames(2, raw.get());
        raw->ClientSend(Netcode::Channel::Reliable, Framed(Netcode::ReadyMessage{}));
        raw->ClientSend(Netcode::Channel::Reliable, Framed(Netcode::AddPlayerMessage{}));
        world.Frames(2, raw.get());
    }
    for (const Packet& packet : packets) {
        // One packet per frame, with a check after each, ties a broken table to the packet that
        // caused it.
        raw->ClientSend(packet.channel, packet.bytes);
        world.Frames(1, raw.get());
        CheckConsistent(host);
    }
    world.Frames(3, raw.get());
    CheckConsistent(host);
    auto& net = NetworkSystem::Of(host);
    // Nothing a remote client sends may stop the server or remove connection 0, the host's own.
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
    // An id of 0 means that no client has connected yet; the handler fills it in during the frames
    // below.
    fakeServer->OnServerConnected = [&](int id) { connection = id; };
    std::string error;
    fakeServer->ServerStart(7777, error);
    {
        Engine::PeerScope scope(client);
        auto* manager = KeshNetworkManager::Singleton();
        // The address must match the name under which the fake server's transport was created.
        manager->networkAddress = "server";
        manager->StartClient();
    }
    world.Frames(3, fakeServer.get());
    uint8_t flags = 0;
    const std::vector<Packet> packets = SplitPackets(data, size, flags);
    // The accepted login puts the client past authentication before the fuzzed packets arrive.
    if (connection != 0 && (flags & 1))
        fakeServer->ServerSend(connection, Netcode::Channel::Reliable, Framed(Authenticators::AuthResponseMessage{100, "Success"}));
    for (const Packet& packet : packets) {
        // Without a connection the packets are dropped, but the frames and checks still run.
        if (connection != 0) fakeServer->ServerSend(connection, packet.channel, packet.bytes);
        world.Frames(1, fakeServer.get());
        CheckConsistent(client);
    }
    world.Frames(3, fakeServer.get());
    CheckConsistent(client);
}

void DiscoveryMessage(const uint8_t* data, size_t size) {
    // Both decoders read the same bytes from the start. The request's result is not used; it just
    // has to decode without crashing.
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
        // The second decoding is compared with the first, field by field and not with the raw
        // input, since a URI may be written back in another spelling.
        Check(twice.Deserialize(again) && again.ok() && twice.RoomName == response.RoomName &&
                  twice.serverId == response.serverId && twice.uri == response.uri,
              "discovery response round trip");
    }
}

const std::vector<Target>& Targets() {
    // The names are also the corpus folder names that the corpus test looks up, so a new target
    // needs a folder with at least one saved input.
    static const std::vector<Target> targets = {
        {"packet_to_server", PacketToServer},
        {"packet_to_client", PacketToClient},
        {"discovery_message", DiscoveryMessage},
    };
    return targets;
}

}  // namespace Korvane::Fuzz
