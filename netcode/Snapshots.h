#pragma once
// Snapshot replication of transforms and animator values: once a server tick, each remote client gets one
// snapshot of every moving entity, delta-encoded against the last snapshot it acknowledged; clients send
// their own moves and the acknowledgement back once a tick. The wire layout is at the top of Snapshots.cpp.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "netcode/NetworkMessages.h"
#include "netcode/NetworkWriter.h"

namespace Korvane::Netcode {

class NetworkConnectionToClient;
class NetworkIdentity;
class NetworkSystem;
class NetworkTransform;
class NetworkAnimator;

// The box positions are quantised in. Positions travel in steps of 1 / kSnapshotUnitsPerMetre metres
// from its minimum corner (error at most half a step, 3.9 mm, per axis); one outside the box travels as
// three floats.
struct SnapshotBounds {
    Engine::Vector3 min{-2048, -256, -2048};
    Engine::Vector3 max{2048, 1024, 2048};
    bool operator==(const SnapshotBounds&) const = default;
};
inline constexpr float kSnapshotUnitsPerMetre = 128;

// One entity in one snapshot, in its quantised form.
struct SnapshotEntity {
    uint16_t index = 0;  // the entity's compact index, unique among the server's live entities
    uint32_t netId = 0;
    bool raw = false;                  // position outside the bounds: rawPosition holds it
    std::array<int32_t, 3> cell{};     // quantised position
    Engine::Vector3 rawPosition;
    bool yawOnly = false;              // rotation about +Y only: `rotation` is a 16-bit yaw
    uint32_t rotation = 0;             // else smallest-three: 2 bits largest index, 3 × 10 bits
    std::vector<uint32_t> animator;    // encoded parameter values (see NetworkAnimator::SnapshotValues)
    uint8_t teleports = 0;             // the server's teleports of the entity so far, mod 256

    bool SamePose(const SnapshotEntity& o) const {
        return raw == o.raw && cell == o.cell && (!raw || rawPosition == o.rawPosition) && yawOnly == o.yawOnly &&
               rotation == o.rotation;
    }
};

struct Snapshot {
    uint32_t tick = 0;
    double serverTime = 0;  // seconds
    std::vector<SnapshotEntity> entities;  // sorted by index
};

// Quantisation of poses; decoding gives back what the receiver will show.
SnapshotEntity QuantisePose(const SnapshotBounds& bounds, const Engine::Vector3& position, const Engine::Quaternion& rotation);
// The same into `e`, leaving its index, net id and animator values alone.
void QuantisePose(const SnapshotBounds& bounds, const Engine::Vector3& position, const Engine::Quaternion& rotation,
                  SnapshotEntity& e);
Engine::Vector3 SnapshotPosition(const SnapshotBounds& bounds, const SnapshotEntity& e);
Engine::Quaternion SnapshotRotation(const SnapshotEntity& e);

// Writes `current` as a delta against `baseline` (null: against nothing, every entity new).
void WriteSnapshot(NetworkWriter& w, const Snapshot& current, const Snapshot* baseline, uint8_t boundsEpoch);
// The header of a snapshot message, read before its baseline is looked up.
struct SnapshotHeader {
    uint32_t tick = 0;
    uint32_t baseTick = 0;  // 0: no baseline
    double serverTime = 0;
    uint8_t boundsEpoch = 0;
};
SnapshotHeader ReadSnapshotHeader(NetworkReader& r);
// Applies the entries after the header to a copy of `baseline` (null: none). Failures are left in `r`.
// Returns the number of entries read.
size_t ReadSnapshotEntries(NetworkReader& r, const SnapshotHeader& header, const Snapshot* baseline, Snapshot& out);

// A client's moves and acknowledgement, once a client tick.
struct ClientMove {
    uint32_t netId = 0;
    double senderTime = 0;  // seconds on the client's clock
    Engine::Vector3 position;
    Engine::Quaternion rotation;
};
struct ClientMoveMessage {
    static constexpr MessageId kId = MessageIds::ClientMove;
    uint32_t ackTick = 0;  // the newest snapshot the client decoded, 0 for none
    std::vector<ClientMove> moves;
    void Serialize(NetworkWriter& w) const;
    void Deserialize(NetworkReader& r);
};
inline constexpr size_t kMaxMovesPerMessage = 16;

// The bounds snapshots are quantised in, sent reliably when a client becomes ready and when they change.
struct SnapshotBoundsMessage {
    static constexpr MessageId kId = MessageIds::SnapshotBounds;
    uint8_t epoch = 0;
    SnapshotBounds bounds;
    void Serialize(NetworkWriter& w) const;
    void Deserialize(NetworkReader& r);
};

// The ticks one client was sent snapshots of, among the 32 up to the newest one sent.
class SentTicks {
public:
    static constexpr uint32_t kSpan = 32;
    // `tick` is above every tick noted before.
    void Note(uint32_t tick) {
        uint32_t age = tick - newest_;
        bits_ = (age >= kSpan ? 0 : bits_ << age) | 1;
        newest_ = tick;
    }
    bool Contains(uint32_t tick) const {
        return tick != 0 && tick <= newest_ && newest_ - tick < kSpan && ((bits_ >> (newest_ - tick)) & 1);
    }

private:
    uint32_t newest_ = 0;  // 0: none yet
    uint32_t bits_ = 0;    // bit k: tick newest_ − k was noted
};

// The server's side: entity indices, what each client acknowledged, and the tick's snapshots.
class ServerSnapshots {
public:
    explicit ServerSnapshots(NetworkSystem& system) : system_(system) {}

    // One server tick: gathers the world's poses and sends each ready remote client its snapshot.
    void Tick(double now);
    // A client's moves and acknowledgement: acknowledgement recorded, each move checked by its transform.
    void ReceiveClientMove(NetworkConnectionToClient& conn, const ClientMoveMessage& message);
    // A connection became ready: it gets the bounds and starts from a full snapshot.
    void OnClientReady(NetworkConnectionToClient& conn);
    // What the server kept of a client that left.
    void Forget(int connectionId);
    void Reset();

    uint32_t tick() const { return tick_; }

private:
    // One tick's gathered world, shared by every client: a client's snapshot of the tick is this world
    // without the entities it drives, written straight from here.
    struct World {
        Snapshot snapshot;         // every entity, sorted by index; tick 0: an empty slot
        std::vector<int> drivers;  // per entity: the id of the connection that drives it, or kNoDriver
        // (driver, entity) for every driven entity, by driver: what each client is not sent.
        std::vector<std::pair<int, uint32_t>> driven;
    };
    static constexpr int kNoDriver = -1;
    struct Client {
        int connectionId = 0;
        SentTicks sent;
        uint32_t acked = 0;
    };
    // The client of `connectionId`, or null.
    Client* FindClient(int connectionId);
    // This tick's entries against the world of one tick (0: none) as a client that drives nothing is sent
    // them, written once a tick: a client's own snapshot is this with the entries of what it drives left
    // out, while that changes nothing else.
    struct SharedEntries {
        struct Entry {
            int32_t index;   // the entity index it names
            uint32_t start;  // where its index difference begins in `bytes`
            uint32_t body;   // where what follows that begins
        };
        uint32_t baseTick = 0;
        NetworkWriter bytes;
        std::vector<Entry> entries;
        std::vector<int32_t> entryOfEntity;   // per entity of this tick's world: its entry, or -1 (unchanged)
        std::vector<int32_t> baseOfEntity;    // per entity of this tick's world: the baseline's at its index, or -1
        std::vector<int32_t> entityOfBase;    // per entity of the baseline: this tick's at its index, or -1
        std::vector<int32_t> entryOfRemoved;  // per entity of the baseline: the entry removing it, or -1
    };
    void Gather(double now);
    // This tick's entries against `baseline` (null: none), written on first use in a tick.
    const SharedEntries& EntriesAgainst(const World& world, const World* baseline, uint32_t baseTick);
    // Writes one client's entries from `shared` when leaving out what it drives is all that sets them
    // apart; false, with nothing written, when not (it gained or lost an entity since the baseline).
    bool WriteClientEntries(NetworkWriter& w, const SharedEntries& shared, const World& world, const World* baseline,
                            int connectionId);
    // Sends changed bounds to every ready client under a new epoch.
    void SyncBounds();
    // The world gathered at `tick`, while the history keeps it.
    const World* WorldAt(uint32_t tick) const;

    NetworkSystem& system_;
    uint32_t tick_ = 0;
    uint8_t boundsEpoch_ = 0;
    SnapshotBounds sentBounds_;
    std::vector<World> history_;  // the last ticks' worlds, tick t in slot t mod its size
    // Gather's scratch: the entities and drivers in the order gathered, that order sorted by index.
    std::vector<SnapshotEntity> gathered_;
    std::vector<int> gatheredDrivers_;
    std::vector<std::size_t> order_;
    std::vector<std::pair<uint32_t, uint16_t>> indices_;  // net id → index, by net id
    std::vector<uint16_t> freeIndices_;
    uint16_t nextIndex_ = 0;
    std::vector<Client> clients_;  // by connection id
    std::deque<SharedEntries> shared_;  // the first sharedUsed_ are this tick's; a deque, so each stays put as more are added
    size_t sharedUsed_ = 0;
    std::vector<uint32_t> omitted_;  // WriteClientEntries': the shared entries left out, in order
    NetworkWriter writer_;
};

// The client's side: decoded snapshots kept as baselines, poses handed to the transforms.
class ClientSnapshots {
public:
    explicit ClientSnapshots(NetworkSystem& system) : system_(system) {}

    void Receive(NetworkReader& r);
    void ReceiveBounds(const SnapshotBoundsMessage& m);
    // Once a client tick: the acknowledgement and the moves of the transforms this client drives.
    void SendMoves(double now);
    void Reset();

    uint32_t latestTick() const { return latest_.tick; }
    // The newest snapshot decoded, or null before the first.
    const Snapshot* newest() const { return kept_.empty() ? nullptr : &kept_.back(); }
    // Server time of the newest snapshot decoded, seconds (0 before the first).
    double latestServerTime() const { return kept_.empty() ? 0 : kept_.back().serverTime; }
    uint64_t snapshotsReceived() const { return received_; }
    uint64_t entriesReceived() const { return entries_; }

private:
    void Apply(const Snapshot& s);

    NetworkSystem& system_;
    bool haveBounds_ = false;
    uint8_t boundsEpoch_ = 0;
    SnapshotBounds bounds_;
    std::deque<Snapshot> kept_;  // newest last
    Snapshot latest_;
    uint32_t ackSent_ = 0;
    uint64_t received_ = 0, entries_ = 0;
    ClientMoveMessage move_;
    std::map<uint32_t, ClientMove> previousMoves_;  // by net id
};

}  // namespace Korvane::Netcode
