// Snapshot replication: what the server sends each tick and what clients send back.
//
// Snapshot (message 14, unreliable channel, server → each ready remote client, once a server tick):
//   varuint tick | varuint tick − baseTick (0: no baseline) | uint32 server time (ms) | byte bounds epoch |
//   entries, by rising entity index, to the end of the message:
//     varuint index − previous index − 1 (the first entry: its index) | byte flags | the parts flags name:
//       1  New        varuint netId: an entity new to the baseline, or its index now names another;
//                     comes with an absolute position and a rotation
//       2  Removed    the baseline's entity at this index is gone (nothing else follows)
//       4  Position   with 8 (absolute): three varuint (cell + 1), or varuint 0 then three floats when
//                     outside the bounds; without 8: three varint cell differences from the baseline
//       16 Rotation   with 32 (yaw only): uint16 yaw in 1/65536 turns; else uint32 smallest-three
//                     (2 bits index of the largest component, then 3 × 10 bits of the others, high first)
//       64 Animator   varuint count | varuint mask of the values present | per present value: varuint
//       128 Teleports byte: how many times the server has teleported the entity (mod 256); a receiver that
//                     sees it change jumps to the new pose instead of sliding there across everything
//                     between. Sent when it changes, and with a new entity when not 0.
//   An entity of the baseline with no entry is unchanged and costs nothing. Cells are steps of
//   1/128 m from the minimum corner of the bounds of the given epoch.
// ClientMove (15, unreliable, client → server, once a client tick):
//   varuint ackTick | varuint count (≤ 16) | per move: uint32 netId | double senderTime | Vector3 | Quaternion
// SnapshotBounds (16, reliable, server → client, on ready and when they change):
//   byte epoch | Vector3 min | Vector3 max
#include "netcode/Snapshots.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkAnimator.h"
#include "netcode/NetworkConnection.h"
#include "netcode/NetworkIdentity.h"
#include "netcode/NetworkSystem.h"
#include "netcode/NetworkTransform.h"

namespace Korvane::Netcode {

using Engine::Quaternion;
using Engine::Vector3;

namespace {

enum Flags : uint8_t {
    kNew = 1,
    kRemoved = 2,
    kPosition = 4,
    kAbsolute = 8,
    kRotation = 16,
    kYawOnly = 32,
    kAnimator = 64,
    kTeleports = 128,
};
constexpr int32_t kMaxCell = 1 << 24;
constexpr size_t kServerHistory = 32;
static_assert(kServerHistory <= SentTicks::kSpan, "a client's record of the ticks it was sent spans the whole history");
constexpr size_t kClientHistory = 64;
constexpr size_t kMaxEntities = 4096;
constexpr float kSmallestThreeRange = 0.70710678f;  // no other component exceeds 1/√2

float Axis(const Vector3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// q and -q are the same rotation, so the signs are flipped to make the largest component positive
// and only its index is sent. The other three map from ±1/√2 to 0..1023; a component of 0 gives
// 511.5, rounded to 512.
uint32_t PackSmallestThree(Quaternion q) {
    float c[4] = {q.x, q.y, q.z, q.w};
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
    float sign = c[largest] < 0 ? -1.f : 1.f;
    uint32_t packed = static_cast<uint32_t>(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // Rounding can leave a component slightly over 1/√2. Without the clamp its value could
        // exceed 1023 and spill into the neighbouring field.
        float v = std::clamp(c[i] * sign, -kSmallestThreeRange, kSmallestThreeRange);
        auto q10 = static_cast<uint32_t>(std::lround((v + kSmallestThreeRange) / (2 * kSmallestThreeRange) * 1023));
        packed |= q10 << shift;
        shift -= 10;
    }
    return packed;
}

Quaternion UnpackSmallestThree(uint32_t packed) {
    int largest = static_cast<int>(packed >> 30);
    float c[4];
    float sum = 0;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        float v = static_cast<float>((packed >> shift) & 1023) / 1023.f * 2 * kSmallestThreeRange - kSmallestThreeRange;
        c[i] = v;
        sum += v * v;
        shift -= 10;
    }
    // The missing component follows from unit length. Quantised fields can sum to more than 1
    // (three fields of 1023 give about 1.5), so the max keeps sqrt away from a negative number.
    c[largest] = std::sqrt(std::max(0.f, 1 - sum));
    return Quaternion::Normalize({c[0], c[1], c[2], c[3]});
}

}  // namespace

// Sets each pose field whichever form is chosen, because Gather passes in slots still filled from
// an earlier tick. The net id, index, teleport count and animator values are left to the caller.
void QuantisePose(const SnapshotBounds& bounds, const Vector3& position, const Quaternion& rotation, SnapshotEntity& e) {
    e.raw = false;
    for (int i = 0; i < 3; ++i) {
        float p = Axis(position, i), lo = Axis(bounds.min, i), hi = Axis(bounds.max, i);
        long cell = std::isfinite(p) ? std::lround((p - lo) * kSnapshotUnitsPerMetre) : -1;
        // One axis outside the bounds or the cell range makes the whole position raw; cells and
        // floats are never mixed within one position.
        if (p < lo || p > hi || cell < 0 || cell >= kMaxCell) e.raw = true;
        else e.cell[static_cast<size_t>(i)] = static_cast<int32_t>(cell);
    }
    if (e.raw) {
        // The unused form is cleared because WriteEntry compares the cells even for raw positions,
        // and leftovers would look like a change.
        e.cell = {};
        e.rawPosition = position;
    } else {
        e.rawPosition = {};
    }
    Quaternion q = Quaternion::Normalize(rotation);
    // With x and z near zero the rotation is a turn about y alone, which fits in 16 bits instead
    // of 32.
    e.yawOnly = std::fabs(q.x) < 1e-4f && std::fabs(q.z) < 1e-4f;
    if (e.yawOnly) {
        // The angle is twice atan2(y, w), given here as a fraction of a turn. A 90° yaw has y = w
        // ≈ 0.707, so turn is 0.25 and 16384 is stored. For -q the result differs by a whole turn,
        // which the next step folds away.
        double turn = 2 * std::atan2(q.y, q.w) / (2 * std::numbers::pi);
        if (turn < 0) turn += 1;
        // A turn just below 1 can round to 65536; the mask wraps it to 0, the same heading.
        e.rotation = static_cast<uint32_t>(std::llround(turn * 65536)) & 0xFFFF;
    } else {
        e.rotation = PackSmallestThree(q);
    }
}

SnapshotEntity QuantisePose(const SnapshotBounds& bounds, const Vector3& position, const Quaternion& rotation) {
    SnapshotEntity e;
    QuantisePose(bounds, position, rotation, e);
    return e;
}

Vector3 SnapshotPosition(const SnapshotBounds& bounds, const SnapshotEntity& e) {
    if (e.raw) return e.rawPosition;
    return {bounds.min.x + static_cast<float>(e.cell[0]) / kSnapshotUnitsPerMetre,
            bounds.min.y + static_cast<float>(e.cell[1]) / kSnapshotUnitsPerMetre,
            bounds.min.z + static_cast<float>(e.cell[2]) / kSnapshotUnitsPerMetre};
}

Quaternion SnapshotRotation(const SnapshotEntity& e) {
    if (!e.yawOnly) return UnpackSmallestThree(e.rotation);
    // A quaternion holds half the angle, so a full turn of 65536 maps to π, not 2π: 16384 gives
    // π/4 and y = w ≈ 0.707 again.
    double half = static_cast<double>(e.rotation) / 65536 * std::numbers::pi;
    return {0, static_cast<float>(std::sin(half)), 0, static_cast<float>(std::cos(half))};
}

namespace {

void WriteAbsolutePosition(NetworkWriter& w, const SnapshotEntity& e) {
    if (e.raw) {
        w.WriteVarUInt(0);
        w.WriteVector3(e.rawPosition);
        return;
    }
    for (int32_t c : e.cell) w.WriteVarUInt(static_cast<uint64_t>(c) + 1);
}

void WriteRotation(NetworkWriter& w, const SnapshotEntity& e) {
    if (e.yawOnly) w.WriteUInt16(static_cast<uint16_t>(e.rotation));
    else w.WriteUInt32(e.rotation);
}

void WriteAnimator(NetworkWriter& w, const SnapshotEntity& e, const SnapshotEntity* base) {
    uint64_t mask = 0;
    // Values are compared by position, so with no base or a different count each one is marked and
    // sent. The reader can then keep its old value wherever a bit is clear.
    for (size_t i = 0; i < e.animator.size(); ++i)
        if (!base || base->animator.size() != e.animator.size() || base->animator[i] != e.animator[i]) mask |= uint64_t{1} << i;
    w.WriteVarUInt(e.animator.size());
    w.WriteVarUInt(mask);
    for (size_t i = 0; i < e.animator.size(); ++i)
        if ((mask >> i) & 1) w.WriteVarUInt(e.animator[i]);
}

// The flags of the entry of `e` against `base` (null: new); 0 when unchanged.
uint8_t EntryFlags(const SnapshotEntity& e, const SnapshotEntity* base) {
    uint8_t flags = 0;
    bool fresh = base == nullptr || base->netId != e.netId;
    if (fresh) {
        flags = kNew | kPosition | kAbsolute | kRotation;
        if (!e.animator.empty()) flags |= kAnimator;
        if (e.teleports != 0) flags |= kTeleports;
    } else {
        if (e.raw != base->raw || e.cell != base->cell || (e.raw && !(e.rawPosition == base->rawPosition)))
            flags |= kPosition | (e.raw || base->raw ? kAbsolute : 0);
        if (e.yawOnly != base->yawOnly || e.rotation != base->rotation) flags |= kRotation;
        if (e.animator != base->animator) flags |= kAnimator;
        if (e.teleports != base->teleports) flags |= kTeleports;
        if (flags == 0) return 0;
    }
    if (flags & kRotation && e.yawOnly) flags |= kYawOnly;
    return flags;
}

// What follows an entry's index: its flags and the parts they name.
void WriteEntryBody(NetworkWriter& w, const SnapshotEntity& e, const SnapshotEntity* base, uint8_t flags) {
    w.WriteByte(flags);
    if (flags & kNew) w.WriteVarUInt(e.netId);
    if (flags & kPosition) {
        if (flags & kAbsolute) WriteAbsolutePosition(w, e);
        else
            for (size_t i = 0; i < 3; ++i) w.WriteVarInt(static_cast<int64_t>(e.cell[i]) - base->cell[i]);
    }
    if (flags & kRotation) WriteRotation(w, e);
    if (flags & kAnimator) WriteAnimator(w, e, flags & kNew ? nullptr : base);
    if (flags & kTeleports) w.WriteByte(e.teleports);
}

void WriteEntryIndex(NetworkWriter& w, int32_t index, int& previous) {
    w.WriteVarUInt(static_cast<uint64_t>(index - previous - 1));
    previous = index;
}

const std::vector<SnapshotEntity> kNoEntities;

// The entities of a snapshot one receiver is sent: all of them, or all but those one connection drives.
struct EntitiesSent {
    const std::vector<SnapshotEntity>& entities;
    const std::vector<int>* drivers = nullptr;  // per entity; null: every entity is sent
    int skippedDriver = 0;

    bool Sent(size_t i) const { return drivers == nullptr || (*drivers)[i] != skippedDriver; }
};

void WriteHeader(NetworkWriter& w, const Snapshot& current, const Snapshot* baseline, uint8_t boundsEpoch) {
    w.WriteVarUInt(current.tick);
    w.WriteVarUInt(baseline ? current.tick - baseline->tick : 0);
    w.WriteUInt32(static_cast<uint32_t>(std::llround(current.serverTime * 1000)));
    w.WriteByte(boundsEpoch);
}

// Walks what one receiver is sent of `current` against `baseline`, by rising index: `entity(i, b)` for
// each sent entity i, b being the baseline's sent entity at its index (-1: none), and `removed(b)` for
// each sent entity of the baseline whose index no sent entity of `current` holds.
template <class OnEntity, class OnRemoved>
void WalkEntries(const EntitiesSent& current, const EntitiesSent& baseline, OnEntity entity, OnRemoved removed) {
    const auto& now = current.entities;
    const auto& before = baseline.entities;
    size_t b = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        if (!current.Sent(i)) continue;
        const int32_t index = now[i].index;
        for (; b < before.size() && before[b].index < index; ++b)
            if (baseline.Sent(b)) removed(b);
        std::ptrdiff_t base = -1;
        if (b < before.size() && before[b].index == index) {
            if (baseline.Sent(b)) base = static_cast<std::ptrdiff_t>(b);
            ++b;
        }
        entity(i, base);
    }
    for (; b < before.size(); ++b)
        if (baseline.Sent(b)) removed(b);
}

// The entries of `current` against `baseline`: one for each sent entity that changed, and one for each
// sent entity of the baseline that is gone.
void WriteEntries(NetworkWriter& w, const EntitiesSent& current, const EntitiesSent& baseline) {
    int previous = -1;
    WalkEntries(
        current, baseline,
        [&](size_t i, std::ptrdiff_t b) {
            const SnapshotEntity& e = current.entities[i];
            const SnapshotEntity* base = b < 0 ? nullptr : &baseline.entities[static_cast<size_t>(b)];
            if (uint8_t flags = EntryFlags(e, base)) {
                WriteEntryIndex(w, e.index, previous);
                WriteEntryBody(w, e, base, flags);
            }
        },
        [&](size_t b) {
            WriteEntryIndex(w, baseline.entities[b].index, previous);
            w.WriteByte(kRemoved);
        });
}

}  // namespace

void WriteSnapshot(NetworkWriter& w, const Snapshot& current, const Snapshot* baseline, uint8_t boundsEpoch) {
    WriteHeader(w, current, baseline, boundsEpoch);
    WriteEntries(w, {current.entities}, {baseline ? baseline->entities : kNoEntities});
}

SnapshotHeader ReadSnapshotHeader(NetworkReader& r) {
    SnapshotHeader h;
    uint64_t tick = r.ReadVarUInt();
    uint64_t back = r.ReadVarUInt();
    h.serverTime = r.ReadUInt32() / 1000.0;
    h.boundsEpoch = r.ReadByte();
    // back must stay below tick so that a real baseline never comes out as tick 0, which stands
    // for none.
    if (r.ok() && (tick == 0 || tick > UINT32_MAX || back >= tick)) r.Fail("snapshot tick out of range");
    h.tick = static_cast<uint32_t>(tick);
    h.baseTick = back == 0 ? 0 : static_cast<uint32_t>(tick - back);
    return h;
}

size_t ReadSnapshotEntries(NetworkReader& r, const SnapshotHeader& header, const Snapshot* baseline, Snapshot& out) {
    out.tick = header.tick;
    out.serverTime = header.serverTime;
    out.entities.clear();
    const auto& before = baseline ? baseline->entities : kNoEntities;
    size_t b = 0, entries = 0;
    auto fail = [&](const std::string& why) {
        r.Fail(why);
        out.entities.clear();
        return entries;
    };
    int64_t previous = -1;
    while (r.ok() && !r.AtEnd()) {
        int64_t index = previous + 1 + static_cast<int64_t>(std::min<uint64_t>(r.ReadVarUInt(), 1u << 20));
        uint8_t flags = r.ReadByte();
        if (!r.ok()) break;
        if (index > UINT16_MAX) return fail("snapshot entity index out of range");
        if (((flags & kRemoved) && flags != kRemoved) ||
            ((flags & kNew) && (flags & (kPosition | kAbsolute | kRotation)) != (kPosition | kAbsolute | kRotation)) ||
            ((flags & kAbsolute) && !(flags & kPosition)) || ((flags & kYawOnly) && !(flags & kRotation)))
            return fail("bad snapshot entry flags " + std::to_string(flags));
        previous = index;
        ++entries;
        for (; b < before.size() && before[b].index < index; ++b) out.entities.push_back(before[b]);
        const SnapshotEntity* base = b < before.size() && before[b].index == index ? &before[b++] : nullptr;
        if (flags & kRemoved) {
            if (!base) return fail("snapshot removes an entity it does not have");
            continue;
        }
        if (!(flags & kNew) && !base) return fail("snapshot changes an entity it does not have");
        SnapshotEntity e = base && !(flags & kNew) ? *base : SnapshotEntity{};
        e.index = static_cast<uint16_t>(index);
        if (flags & kNew) {
            uint64_t netId = r.ReadVarUInt();
            if (r.ok() && (netId == 0 || netId > UINT32_MAX)) return fail("snapshot entity with a bad net id");
            e.netId = static_cast<uint32_t>(netId);
        }
        if (flags & kPosition) {
            if (flags & kAbsolute) {
                uint64_t first = r.ReadVarUInt();
                e.raw = first == 0;
                if (e.raw) {
                    e.cell = {};
                    e.rawPosition = r.ReadVector3();
                } else {
                    uint64_t cells[3] = {first, r.ReadVarUInt(), r.ReadVarUInt()};
                    for (size_t i = 0; i < 3; ++i) {
                        if (r.ok() && (cells[i] == 0 || cells[i] > kMaxCell)) return fail("snapshot cell out of range");
                        e.cell[i] = static_cast<int32_t>(cells[i] - 1);
                    }
                }
            } else {
                if (e.raw) return fail("snapshot moves a free position by cells");
                for (auto& c : e.cell) {
                    int64_t next = c + r.ReadVarInt();
                    if (next < 0 || next >= kMaxCell) return fail("snapshot cell out of range");
                    c = static_cast<int32_t>(next);
                }
            }
        }
        if (flags & kRotation) {
            e.yawOnly = (flags & kYawOnly) != 0;
            e.rotation = e.yawOnly ? r.ReadUInt16() : r.ReadUInt32();
        }
        if (flags & kAnimator) {
            uint64_t count = r.ReadVarUInt();
            uint64_t mask = r.ReadVarUInt();
            if (r.ok() && (count > 64 || (count < 64 && (mask >> count) != 0)))
                return fail("snapshot animator values out of range");
            e.animator.resize(static_cast<size_t>(count), 0);
            for (size_t i = 0; i < count && r.ok(); ++i)
                if ((mask >> i) & 1) e.animator[i] = static_cast<uint32_t>(std::min<uint64_t>(r.ReadVarUInt(), UINT32_MAX));
        }
        if (flags & kTeleports) e.teleports = r.ReadByte();
        out.entities.push_back(std::move(e));
        if (out.entities.size() > kMaxEntities) return fail("snapshot with too many entities");
    }
    for (; b < before.size(); ++b) out.entities.push_back(before[b]);
    if (!r.ok()) out.entities.clear();
    return entries;
}

void ClientMoveMessage::Serialize(NetworkWriter& w) const {
    w.WriteVarUInt(ackTick);
    w.WriteVarUInt(moves.size());
    for (const auto& m : moves) {
        w.WriteUInt32(m.netId);
        w.WriteDouble(m.senderTime);
        w.WriteVector3(m.position);
        w.WriteQuaternion(m.rotation);
    }
}

void ClientMoveMessage::Deserialize(NetworkReader& r) {
    uint64_t ack = r.ReadVarUInt();
    uint64_t count = r.ReadVarUInt();
    // Checked before the resize, so the count cannot ask for more than one message's worth of
    // moves.
    if (r.ok() && (ack > UINT32_MAX || count > kMaxMovesPerMessage)) return r.Fail("client move out of range");
    ackTick = static_cast<uint32_t>(ack);
    moves.resize(static_cast<size_t>(count));
    for (auto& m : moves) {
        m.netId = r.ReadUInt32();
        m.senderTime = r.ReadDouble();
        m.position = r.ReadVector3();
        m.rotation = r.ReadQuaternion();
    }
}

void SnapshotBoundsMessage::Serialize(NetworkWriter& w) const {
    w.WriteByte(epoch);
    w.WriteVector3(bounds.min);
    w.WriteVector3(bounds.max);
}

void SnapshotBoundsMessage::Deserialize(NetworkReader& r) {
    epoch = r.ReadByte();
    bounds.min = r.ReadVector3();
    bounds.max = r.ReadVector3();
    // Each axis needs a positive extent; equal corners are refused too.
    if (r.ok() && !(bounds.min.x < bounds.max.x && bounds.min.y < bounds.max.y && bounds.min.z < bounds.max.z))
        r.Fail("empty snapshot bounds");
}

// ---- Server ----

namespace {

// The connection that drives the entity itself (and so is sent no snapshot of it), or null.
const NetworkConnectionToClient* Driver(NetworkIdentity& identity, NetworkTransform* t, NetworkAnimator* animator) {
    // Both parts must be client-driven. If the server drives either one, the owner still gets the
    // entity, and ClientSnapshots::Apply skips the part it controls itself.
    bool clientDriven = (t == nullptr || t->clientAuthority) && (animator == nullptr || animator->clientAuthority);
    return clientDriven ? identity.connectionToClient() : nullptr;
}

}  // namespace

void ServerSnapshots::Gather(double now) {
    auto& server = system_.server();
    const auto& spawned = server.spawned();
    // Both are ordered by net id: one walk frees the indices of entities no longer spawned.
    auto live = spawned.begin();
    size_t kept = 0;
    for (const auto& entry : indices_) {
        while (live != spawned.end() && live->first < entry.first) ++live;
        if (live != spawned.end() && live->first == entry.first) indices_[kept++] = entry;
        else freeIndices_.push_back(entry.second);
    }
    indices_.resize(kept);
    size_t count = 0;
    size_t known = 0;  // indices_ from here on hold net ids not passed yet
    for (auto& [netId, identity] : spawned) {
        auto* t = identity->networkTransform();
        auto* animator = identity->networkAnimator();
        if ((t == nullptr && animator == nullptr) || count >= kMaxEntities) continue;
        Vector3 position = identity->transform().position();
        Quaternion rotation = identity->transform().rotation();
        if (t) t->ServerPose(position, rotation);
        // Last tick's slots are filled again, so a steady tick allocates nothing.
        if (count == gathered_.size()) gathered_.emplace_back();
        SnapshotEntity& e = gathered_[count++];
        QuantisePose(system_.snapshotBounds, position, rotation, e);
        e.teleports = t ? t->teleportCount() : 0;
        e.netId = netId;
        while (known < indices_.size() && indices_[known].first < netId) ++known;
        if (known == indices_.size() || indices_[known].first != netId) {
            uint16_t index;
            if (!freeIndices_.empty()) {
                // The smallest free one keeps index gaps, and so entries, short.
                auto smallest = std::min_element(freeIndices_.begin(), freeIndices_.end());
                index = *smallest;
                freeIndices_.erase(smallest);
            } else {
                index = nextIndex_++;
            }
            indices_.insert(indices_.begin() + static_cast<std::ptrdiff_t>(known), {netId, index});
        }
        e.index = indices_[known].second;
        if (animator) animator->SnapshotValues(e.animator);
        else e.animator.clear();
        if (count > gatheredDrivers_.size()) gatheredDrivers_.emplace_back();
        const NetworkConnectionToClient* driver = Driver(*identity, t, animator);
        gatheredDrivers_[count - 1] = driver ? driver->connectionId : kNoDriver;
    }
    // Into this tick's slot, by index; the slots' storage is reused tick after tick.
    if (history_.empty()) history_.resize(kServerHistory);
    World& world = history_[tick_ % history_.size()];
    world.snapshot.tick = tick_;
    world.snapshot.serverTime = now;
    order_.resize(count);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::sort(order_.begin(), order_.end(),
              [this](std::size_t a, std::size_t b) { return gathered_[a].index < gathered_[b].index; });
    world.snapshot.entities.resize(count);
    world.drivers.resize(count);
    world.driven.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // Swapped, not copied: every field of a gathered slot is filled again next tick.
        std::swap(world.snapshot.entities[i], gathered_[order_[i]]);
        world.drivers[i] = gatheredDrivers_[order_[i]];
        if (world.drivers[i] != kNoDriver) world.driven.emplace_back(world.drivers[i], static_cast<uint32_t>(i));
    }
    std::sort(world.driven.begin(), world.driven.end());
}

const ServerSnapshots::SharedEntries& ServerSnapshots::EntriesAgainst(const World& world, const World* baseline,
                                                                      uint32_t baseTick) {
    for (size_t i = 0; i < sharedUsed_; ++i)
        if (shared_[i].baseTick == baseTick) return shared_[i];
    if (sharedUsed_ == shared_.size()) shared_.emplace_back();
    SharedEntries& shared = shared_[sharedUsed_++];
    shared.baseTick = baseTick;
    const auto& now = world.snapshot.entities;
    const auto& before = baseline ? baseline->snapshot.entities : kNoEntities;
    shared.bytes.Reset();
    shared.entries.clear();
    shared.entryOfEntity.assign(now.size(), -1);
    shared.baseOfEntity.assign(now.size(), -1);
    shared.entityOfBase.assign(before.size(), -1);
    shared.entryOfRemoved.assign(before.size(), -1);
    int previous = -1;
    auto begin = [&](int32_t index) {
        const auto start = static_cast<uint32_t>(shared.bytes.Length());
        WriteEntryIndex(shared.bytes, index, previous);
        shared.entries.push_back({index, start, static_cast<uint32_t>(shared.bytes.Length())});
        return static_cast<int32_t>(shared.entries.size() - 1);
    };
    WalkEntries(
        {now}, {before},
        [&](size_t i, std::ptrdiff_t b) {
            const SnapshotEntity* base = nullptr;
            if (b >= 0) {
                base = &before[static_cast<size_t>(b)];
                shared.baseOfEntity[i] = static_cast<int32_t>(b);
                shared.entityOfBase[static_cast<size_t>(b)] = static_cast<int32_t>(i);
            }
            if (uint8_t flags = EntryFlags(now[i], base)) {
                shared.entryOfEntity[i] = begin(now[i].index);
                WriteEntryBody(shared.bytes, now[i], base, flags);
            }
        },
        [&](size_t b) {
            shared.entryOfRemoved[b] = begin(before[b].index);
            shared.bytes.WriteByte(kRemoved);
        });
    return shared;
}

bool ServerSnapshots::WriteClientEntries(NetworkWriter& w, const SharedEntries& shared, const World& world,
                                         const World* baseline, int connectionId) {
    auto drivenBy = [connectionId](const World& from) {
        return std::ranges::equal_range(from.driven, connectionId, {}, &std::pair<int, uint32_t>::first);
    };
    omitted_.clear();
    for (const auto& [driver, i] : drivenBy(world)) {
        const int32_t b = shared.baseOfEntity[i];
        if (b >= 0 && baseline->drivers[static_cast<size_t>(b)] != connectionId) return false;  // to be removed
        if (shared.entryOfEntity[i] >= 0) omitted_.push_back(static_cast<uint32_t>(shared.entryOfEntity[i]));
    }
    if (baseline) {
        for (const auto& [driver, b] : drivenBy(*baseline)) {
            const int32_t i = shared.entityOfBase[b];
            if (i >= 0 && world.drivers[static_cast<size_t>(i)] != connectionId) return false;  // new to it
            if (shared.entryOfRemoved[b] >= 0) omitted_.push_back(static_cast<uint32_t>(shared.entryOfRemoved[b]));
        }
    }
    std::sort(omitted_.begin(), omitted_.end());
    // Each run of kept entries is copied whole; only its first index difference changes, as what went
    // before it may be left out.
    const auto& entries = shared.entries;
    const auto bytes = shared.bytes.Data();
    int previous = -1;
    size_t next = 0;  // the first entry not written or left out yet
    auto writeRun = [&](size_t end) {
        if (next >= end) return;
        WriteEntryIndex(w, entries[next].index, previous);
        const size_t to = end < entries.size() ? entries[end].start : bytes.size();
        w.WriteRaw(bytes.subspan(entries[next].body, to - entries[next].body));
        previous = entries[end - 1].index;
    };
    for (uint32_t left : omitted_) {
        writeRun(left);
        next = left + 1;
    }
    writeRun(entries.size());
    return true;
}

const ServerSnapshots::World* ServerSnapshots::WorldAt(uint32_t tick) const {
    if (tick == 0 || history_.empty()) return nullptr;
    const World& world = history_[tick % history_.size()];
    return world.snapshot.tick == tick ? &world : nullptr;
}

// Cells only mean something within the bounds they were measured in. A change therefore raises the
// epoch and drops the clients' histories, so no difference is taken across two sets of bounds.
void ServerSnapshots::SyncBounds() {
    if (system_.snapshotBounds == sentBounds_) return;
    sentBounds_ = system_.snapshotBounds;
    ++boundsEpoch_;
    clients_.clear();  // every client starts again from a full snapshot in the new bounds
    for (auto& [id, conn] : system_.server().connections())
        if (conn->isReady && !conn->isLocal()) conn->Send(SnapshotBoundsMessage{boundsEpoch_, sentBounds_});
}

void ServerSnapshots::Tick(double now) {
    auto& server = system_.server();
    SyncBounds();
    ++tick_;
    Gather(now);
    sharedUsed_ = 0;
    const World& world = *WorldAt(tick_);
    size_t next = 0;  // connections and clients_ both go by rising id
    for (auto& [id, conn] : server.connections()) {
        if (!conn->isReady || conn->isLocal()) continue;
        while (next < clients_.size() && clients_[next].connectionId < id) ++next;
        if (next == clients_.size() || clients_[next].connectionId != id)
            clients_.insert(clients_.begin() + static_cast<std::ptrdiff_t>(next), Client{.connectionId = id});
        Client& client = clients_[next];
        // A baseline only from the history kept, and only one this client was sent.
        const World* baseline = client.sent.Contains(client.acked) ? WorldAt(client.acked) : nullptr;
        writer_.Reset();
        WriteHeader(writer_, world.snapshot, baseline ? &baseline->snapshot : nullptr, boundsEpoch_);
        // Clients on one baseline mostly differ only in what each drives: their entries are written once.
        const SharedEntries& shared = EntriesAgainst(world, baseline, baseline ? client.acked : 0);
        if (!WriteClientEntries(writer_, shared, world, baseline, id))
            WriteEntries(writer_, {world.snapshot.entities, &world.drivers, id},
                         baseline ? EntitiesSent{baseline->snapshot.entities, &baseline->drivers, id} : EntitiesSent{kNoEntities});
        conn->SendRaw(MessageIds::Snapshot, writer_.Data(), Channel::Unreliable);
        client.sent.Note(tick_);
    }
}

void ServerSnapshots::ReceiveClientMove(NetworkConnectionToClient& conn, const ClientMoveMessage& message) {
    Client* client = FindClient(conn.connectionId);
    if (client != nullptr && message.ackTick > client->acked && message.ackTick <= tick_) client->acked = message.ackTick;
    for (const auto& move : message.moves) {
        auto* identity = system_.server().FindSpawned(move.netId);
        if (identity == nullptr) continue;  // destroyed meanwhile
        auto* t = identity->networkTransform();
        if (t == nullptr || identity->connectionToClient() != &conn) {
            Engine::Log::Warning("Move of " + identity->sceneObject().name() + " refused: connection " +
                                 std::to_string(conn.connectionId) + " does not drive it");
            continue;
        }
        t->ServerReceiveMove(move.senderTime, move.position, move.rotation);
    }
}

ServerSnapshots::Client* ServerSnapshots::FindClient(int connectionId) {
    auto it = std::ranges::lower_bound(clients_, connectionId, {}, &Client::connectionId);
    return it != clients_.end() && it->connectionId == connectionId ? &*it : nullptr;
}

void ServerSnapshots::Forget(int connectionId) {
    if (Client* client = FindClient(connectionId)) clients_.erase(clients_.begin() + (client - clients_.data()));
}

void ServerSnapshots::OnClientReady(NetworkConnectionToClient& conn) {
    if (conn.isLocal()) return;
    SyncBounds();
    Forget(conn.connectionId);
    conn.Send(SnapshotBoundsMessage{boundsEpoch_, sentBounds_});
}

void ServerSnapshots::Reset() {
    clients_.clear();
    history_.clear();
    indices_.clear();
    freeIndices_.clear();
    nextIndex_ = 0;
}

// ---- Client ----

void ClientSnapshots::ReceiveBounds(const SnapshotBoundsMessage& m) {
    // A repeat of the same bounds must not clear the history, or the next difference would find no
    // baseline.
    if (haveBounds_ && m.epoch == boundsEpoch_ && m.bounds == bounds_) return;
    haveBounds_ = true;
    boundsEpoch_ = m.epoch;
    bounds_ = m.bounds;
    // The kept cells were measured in the old bounds, so they can serve neither as baseline nor as
    // positions any more.
    kept_.clear();
    latest_ = {};
}

void ClientSnapshots::Receive(NetworkReader& r) {
    SnapshotHeader header = ReadSnapshotHeader(r);
    if (!r.ok()) return;
    // Bounds and snapshots travel on different channels, so a snapshot may arrive before its
    // bounds; the epoch check drops it. The tick check drops repeats and late arrivals.
    bool usable = haveBounds_ && header.boundsEpoch == boundsEpoch_ && header.tick > latest_.tick;
    const Snapshot* baseline = nullptr;
    if (usable && header.baseTick != 0) {
        for (const auto& s : kept_)
            if (s.tick == header.baseTick) baseline = &s;
        usable = baseline != nullptr;
    }
    if (!usable) {
        r.ReadRaw(r.Remaining());  // stale, or against a baseline gone: the next one will do
        return;
    }
    Snapshot decoded;
    size_t entries = ReadSnapshotEntries(r, header, baseline, decoded);
    // On failure neither the history nor latest_ has changed, so this tick is not acknowledged and
    // cannot become a baseline.
    if (!r.ok()) return;
    ++received_;
    entries_ += entries;
    kept_.push_back(std::move(decoded));
    while (kept_.size() > kClientHistory) kept_.pop_front();
    // Only the tick is kept here. SendMoves acknowledges it, which tells the server that this
    // snapshot can serve as baseline.
    latest_.tick = kept_.back().tick;
    Apply(kept_.back());
}

void ClientSnapshots::Apply(const Snapshot& s) {
    auto& client = system_.client();
    for (const auto& e : s.entities) {
        auto* identity = client.FindSpawned(e.netId);
        if (identity == nullptr) continue;  // its spawn has not arrived yet
        if (auto* t = identity->networkTransform(); t && !t->IsControlling())
            t->ReceiveSnapshot(s.serverTime, SnapshotPosition(bounds_, e), SnapshotRotation(e), e.teleports);
        if (auto* animator = identity->networkAnimator(); animator && !e.animator.empty() && !animator->IsControlling())
            animator->ApplySnapshotValues(e.animator);
    }
}

void ClientSnapshots::SendMoves(double now) {
    auto& client = system_.client();
    if (!client.connection() || client.isHost() || !client.ready()) return;
    move_.ackTick = latest_.tick;
    move_.moves.clear();
    for (auto& [netId, identity] : client.spawned()) {
        if (move_.moves.size() + 2 > kMaxMovesPerMessage) break;
        auto* t = identity->networkTransform();
        ClientMove move;
        bool corrected = false;
        if (t == nullptr || !t->TakeMove(now, move, corrected)) continue;
        move.netId = netId;
        // The previous move again, so that one lost message loses no move; the server skips what it has.
        // Not after the server put the object back: that move was made before.
        auto previous = previousMoves_.find(netId);
        if (previous != previousMoves_.end() && !corrected) move_.moves.push_back(previous->second);
        move_.moves.push_back(move);
        previousMoves_[netId] = move;
    }
    std::erase_if(previousMoves_, [&](const auto& m) { return client.FindSpawned(m.first) == nullptr; });
    if (move_.moves.empty() && move_.ackTick == ackSent_) return;
    ackSent_ = move_.ackTick;
    client.connection()->Send(move_, Channel::Unreliable);
}

// With the bounds forgotten, Receive skips each snapshot until ReceiveBounds has run again. The
// received_ and entries_ totals are kept.
void ClientSnapshots::Reset() {
    haveBounds_ = false;
    kept_.clear();
    latest_ = {};
    ackSent_ = 0;
    previousMoves_.clear();
}

}  // namespace Korvane::Netcode
