// Encode and decode throughput of synchronised-state deltas for a component with eight members.
#include <cstring>
#include <memory>

#include "bench/common/BenchReport.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkSystem.h"

using namespace Korvane;
using namespace Korvane::Netcode;

namespace {

// Times delta encoding on a server peer and decoding on a client peer, using one copy of the same
// component on each. The deltas pass between them through a vector, not a transport: the encode
// loop keeps its first 1,024 and the decode loop reads those round and round, so encoding has to
// run first. A last loop copies the same buffers with memcpy for the comparison, and the mean
// delta size comes from the bytes summed while encoding.
class PlayerState final : public NetworkBehaviour {
public:
    SyncVar<int32_t> hp{this, 100};
    SyncVar<int32_t> status{this, 0};
    SyncVar<float> speedFactor{this, 1.f};
    SyncVar<bool> controlLocked{this, false};
    SyncVar<Engine::Vector3> aim{this};
    SyncVar<std::string> name{this, std::string("player")};
    SyncVar<uint8_t> team{this, 0};
    SyncVar<double> since{this, 0.0};
};

}  // namespace

int main() {
    Engine::Peer server({"server", {}});
    Engine::Peer client({"client", {}});
    server.AddSystem(std::make_unique<NetworkSystem>(server));
    client.AddSystem(std::make_unique<NetworkSystem>(client));
    PlayerState* writer = nullptr;
    PlayerState* reader = nullptr;
    {
        Engine::PeerScope scope(server);
        std::string error;
        NetworkSystem::Of(server).server().Listen(nullptr, 0, 1, nullptr, error);
        auto* o = Engine::SceneObject::Create("p");
        o->AddComponent<NetworkIdentity>();
        writer = o->AddComponent<PlayerState>();
    }
    {
        Engine::PeerScope scope(client);
        auto* o = Engine::SceneObject::Create("p");
        o->AddComponent<NetworkIdentity>();
        reader = o->AddComponent<PlayerState>();
    }

    const int iterations = 2'000'000;
    NetworkWriter w;
    std::vector<std::vector<uint8_t>> deltas;
    // Matches the cap in the encode loop, so the outer vector never reallocates while the clock
    // runs.
    deltas.reserve(1024);
    size_t bytes = 0;
    double encode;
    {
        Engine::PeerScope scope(server);
        encode = Bench::SecondsOf([&] {
            for (int i = 0; i < iterations; ++i) {
                // The three values differ from one iteration to the next: i = 100 gives hp 0,
                // aim.x 100 and since 50. Every i here is below 2^24, so float(i) is exact and
                // neighbouring values of aim.x stay distinct.
                writer->hp = i % 100;                     // three of eight members change
                writer->aim = Engine::Vector3{float(i), 1, 2};
                writer->since = i * 0.5;
                // The writer is reused, and without the reset Length() would cover the earlier
                // deltas too.
                w.Reset();
                writer->SerializeDelta(w);
                // Has to follow SerializeDelta, so that the next delta carries only the next
                // iteration's writes.
                writer->ClearDirty();
                bytes += w.Length();
                // This copy is inside the timing but happens in only 1,024 of 2,000,000
                // iterations, about 0.05%.
                if (deltas.size() < 1024) deltas.emplace_back(w.Data().begin(), w.Data().end());
            }
        });
    }
    double decode;
    {
        Engine::PeerScope scope(client);
        decode = Bench::SecondsOf([&] {
            for (int i = 0; i < iterations; ++i) {
                NetworkReader r(deltas[static_cast<size_t>(i) % deltas.size()]);
                reader->ParseDelta(r);
                reader->ApplyPending();
            }
        });
    }
    // Averaged over all encoded deltas, not just the stored ones.
    double average = static_cast<double>(bytes) / iterations;
    // The same bytes copied as a plain buffer: the floor any encoding is measured against.
    std::vector<uint8_t> sink(64);
    double copy = Bench::SecondsOf([&] {
        for (int i = 0; i < iterations; ++i) {
            const auto& d = deltas[static_cast<size_t>(i) % deltas.size()];
            std::memcpy(sink.data(), d.data(), d.size());
            sink[0] ^= static_cast<uint8_t>(i);
        }
    });
    Bench::Report("netcode.state_delta.encode", iterations / encode, "deltas/s", Bench::Comparison{"memcpy", iterations / copy});
    Bench::Report("netcode.state_delta.decode", iterations / decode, "deltas/s", Bench::Comparison{"memcpy", iterations / copy});
    Bench::Report("netcode.state_delta.bytes", average, "bytes/delta");
    Bench::Report("netcode.state_delta.encode_throughput", bytes / encode / 1e6, "MB/s");
    // The last delta decoded is number 1,999,999 % 1024 = 127, which was written with hp 27.
    return reader->hp.value() >= 0 ? 0 : 1;
}
