// Encode and decode throughput of synchronised-state deltas for a component with eight members.
#include <cstdio>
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
    deltas.reserve(1024);
    size_t bytes = 0;
    double encode;
    {
        Engine::PeerScope scope(server);
        encode = Bench::SecondsOf([&] {
            for (int i = 0; i < iterations; ++i) {
                writer->hp = i % 100;                     // three of eight members change
                writer->aim = Engine::Vector3{float(i), 1, 2};
                writer->since = i * 0.5;
                w.Reset();
                writer->SerializeDelta(w);
                writer->ClearDirty();
                bytes += w.Length();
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
    double average = static_cast<double>(bytes) / iterations;

    // The reference: the same three changes written and read by hand in the same layout (uint64 dirty
    // mask, then int32 hp, Vector3 aim, double since), with no synchronised-member machinery.
    struct Plain {
        int32_t hp = 100;
        Engine::Vector3 aim;
        double since = 0;
        uint64_t dirty = 0;
    } plainOut, plainIn;
    std::vector<uint8_t> plainBytes;
    plainBytes.reserve(64);
    size_t plainTotal = 0;
    auto put = [&](const void* v, size_t n) {
        const auto* b = static_cast<const uint8_t*>(v);
        plainBytes.insert(plainBytes.end(), b, b + n);
    };
    double handEncode = Bench::SecondsOf([&] {
        for (int i = 0; i < iterations; ++i) {
            plainOut.hp = i % 100;
            plainOut.aim = Engine::Vector3{float(i), 1, 2};
            plainOut.since = i * 0.5;
            plainOut.dirty = 1 | 16 | 128;
            plainBytes.clear();
            put(&plainOut.dirty, 8);
            put(&plainOut.hp, 4);
            put(&plainOut.aim.x, 4);
            put(&plainOut.aim.y, 4);
            put(&plainOut.aim.z, 4);
            put(&plainOut.since, 8);
            plainOut.dirty = 0;
            plainTotal += plainBytes.size();
        }
    });
    double handDecode = Bench::SecondsOf([&] {
        for (int i = 0; i < iterations; ++i) {
            const auto& d = deltas[static_cast<size_t>(i) % deltas.size()];
            if (d.size() < 8) continue;
            std::memcpy(&plainIn.dirty, d.data(), 8);
            size_t at = 8;
            if (plainIn.dirty & 1) std::memcpy(&plainIn.hp, d.data() + at, 4), at += 4;
            if (plainIn.dirty & 16) std::memcpy(&plainIn.aim, d.data() + at, 12), at += 12;
            if (plainIn.dirty & 128) std::memcpy(&plainIn.since, d.data() + at, 8);
        }
    });
    // (Ours skips a member whose value did not change, which happens once, on the first delta.)
    if (plainTotal > bytes + 32 || bytes > plainTotal) std::fprintf(stderr, "state delta: the hand-written form has %zu bytes, ours %zu\n", plainTotal, bytes);
    if (plainIn.hp != reader->hp.value()) std::fprintf(stderr, "state delta: the hand-written decode disagrees\n");
    Bench::Report("netcode.state_delta.encode", iterations / encode, "deltas/s",
                  Bench::Comparison{"hand-written encode of the same layout", iterations / handEncode});
    Bench::Report("netcode.state_delta.decode", iterations / decode, "deltas/s",
                  Bench::Comparison{"hand-written decode of the same layout", iterations / handDecode});
    Bench::Report("netcode.state_delta.bytes", average, "bytes/delta");
    Bench::Report("netcode.state_delta.encode_throughput", bytes / encode / 1e6, "MB/s");
    return reader->hp.value() >= 0 ? 0 : 1;
}
