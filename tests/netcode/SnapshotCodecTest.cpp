/*
 * Round-trips snapshots through the codec in memory, with no network or scene, and checks what
 * comes back, what it costs in bytes and what is refused. Test snapshots are built from already
 * quantised entities, written either whole or as a delta against a baseline, and read back against
 * that same baseline. Writer and reader must be given the same baseline, since a delta leaves out
 * whatever did not change. The window of sent ticks and the client's move message are checked on
 * their own, without snapshots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "netcode/Snapshots.h"

namespace Korvane::Netcode {
namespace {

using Engine::Quaternion;
using Engine::Vector3;

const SnapshotBounds kBounds{{-24, -16, -24}, {24, 48, 24}};

SnapshotEntity Entity(uint16_t index, uint32_t netId, Vector3 p, Quaternion q = Quaternion::identity(),
                      std::vector<uint32_t> animator = {}) {
    // The pose is quantised before any encoding, so a decoded entity can be compared exactly with
    // SamePose instead of within a tolerance.
    SnapshotEntity e = QuantisePose(kBounds, p, q);
    e.index = index;
    e.netId = netId;
    e.animator = std::move(animator);
    return e;
}

// A null base writes the snapshot whole. The last argument is the same in every call, so the sizes
// of two results can be compared.
std::vector<uint8_t> Encode(const Snapshot& s, const Snapshot* base) {
    NetworkWriter w;
    WriteSnapshot(w, s, base, 1);
    return {w.Data().begin(), w.Data().end()};
}

// `entries` receives the number of entries read from the stream, which differs from the number of
// entities rebuilt: unchanged entities take none, and a removal takes one. EXPECT is used because
// gtest's fatal ASSERT macros need a function that returns void.
Snapshot Decode(const std::vector<uint8_t>& bytes, const Snapshot* base, size_t* entries = nullptr) {
    NetworkReader r(bytes);
    auto header = ReadSnapshotHeader(r);
    Snapshot out;
    size_t n = ReadSnapshotEntries(r, header, base, out);
    EXPECT_TRUE(r.ok()) << r.error();
    if (entries) *entries = n;
    return out;
}

// A client's acknowledgement names a baseline only when the server sent it that tick lately: a client
// may name any tick, sent to it or not.
TEST(SnapshotCodec, SentTicksHoldExactlyTheTicksNotedAmongTheLastThirtyTwo) {
    const std::vector<std::vector<uint32_t>> cases = {
        {},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
         31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
        {1, 2, 5, 40, 41, 73},
        {100},
        {1, 32},  // 31 apart: both kept
        {1, 33},  // 32 apart: the first is out
        {3, 1000, 1001},
        {7, 9, 11, 38, 39},
    };
    for (const auto& noted : cases) {
        SentTicks sent;
        // Checks after every single Note, starting with none, so a tick has to drop out at the
        // right step: in the last case 7 is still held once 38 is noted (31 apart) and gone once
        // 39 is.
        for (size_t n = 0; n <= noted.size(); ++n) {
            if (n > 0) sent.Note(noted[n - 1]);
            uint32_t newest = n > 0 ? noted[n - 1] : 0;
            // Runs 40 past the newest tick so that ticks not yet sent are asked for too.
            for (uint32_t tick = 0; tick <= newest + 40; ++tick) {
                // The subtraction is unsigned: for a tick after the newest it wraps to a huge
                // value and fails the test against 32. Tick 0 needs its own condition, because
                // before the first Note `newest` is 0 as well and the difference would be 0.
                bool expected = tick != 0 && newest - tick < 32 && tick <= newest &&
                                std::find(noted.begin(), noted.begin() + static_cast<std::ptrdiff_t>(n), tick) !=
                                    noted.begin() + static_cast<std::ptrdiff_t>(n);
                EXPECT_EQ(sent.Contains(tick), expected) << "tick " << tick << " after " << n << " noted, newest " << newest;
            }
        }
    }
}

TEST(SnapshotCodec, PosesComeBackWithinTheStatedPrecision) {
    struct Case {
        Vector3 position;
        Quaternion rotation;
        float maxAngle;  // degrees
    };
    const Case cases[] = {
        {{0, 0, 0}, Quaternion::identity(), 0.01f},
        {{-23.99f, 47.9f, 23.99f}, Quaternion::Euler(0, 271.3f, 0), 0.01f},  // yaw only: 16 bits
        {{3.14159f, 1.7f, -9.876f}, Quaternion::Euler(20, 45, 0), 0.2f},   // smallest-three
        {{1, 2, 3}, Quaternion::Euler(-80, 170, 33), 0.2f},
        {{100, 0, 0}, Quaternion::Euler(0, -90, 0), 0.01f},  // outside the bounds: floats
    };
    for (const auto& c : cases) {
        SnapshotEntity e = QuantisePose(kBounds, c.position, c.rotation);
        Vector3 p = SnapshotPosition(kBounds, e);
        // Rounding to the nearest cell is off by at most half a cell on each axis; the extra 1e-5
        // leaves room for float arithmetic.
        for (float d : {p.x - c.position.x, p.y - c.position.y, p.z - c.position.z})
            EXPECT_LE(std::fabs(d), 0.5f / kSnapshotUnitsPerMetre + 1e-5f) << c.position.x;
        EXPECT_LE(Quaternion::Angle(SnapshotRotation(e), c.rotation), c.maxAngle) << c.position.x;
    }
}

TEST(SnapshotCodec, DeltasCarryOnlyWhatChangedAndRebuildTheWhole) {
    // Index 2 is left free, so that a later snapshot can add an entity between existing ones.
    Snapshot base{7, 1.0, {Entity(0, 11, {1, 0, 1}), Entity(1, 12, {2, 0, 2}, Quaternion::identity(), {15360, 4}),
                          Entity(3, 14, {4, 0, 4})}};
    size_t entries = 0;
    Snapshot full = Decode(Encode(base, nullptr), nullptr, &entries);
    EXPECT_EQ(entries, 3u);
    ASSERT_EQ(full.entities.size(), 3u);
    EXPECT_EQ(full.entities[1].animator, (std::vector<uint32_t>{15360, 4}));

    // Unchanged: nothing but the header.
    Snapshot same = base;
    same.tick = 8;
    // Kept for its size, which is subtracted below to get the cost of one moved entity without the
    // header.
    auto idle = Encode(same, &base);
    Decode(idle, &base, &entries);
    EXPECT_EQ(entries, 0u);

    // 11 goes and 16 reuses its index, 12's animator changes, 15 is new, 14 goes.
    Snapshot next{9, 1.1, {Entity(0, 16, {5, 0, 5}), Entity(1, 12, {2, 0, 2}, Quaternion::identity(), {15360, 5}),
                           Entity(2, 15, {6, 1, 6})}};
    auto bytes = Encode(next, &base);
    EXPECT_LT(bytes.size(), Encode(next, nullptr).size());
    Snapshot got = Decode(bytes, &base, &entries);
    EXPECT_EQ(entries, 4u);  // 0 renamed, 1 animator, 2 new, 3 removed
    // Four entries rebuild three entities, as the removal of index 3 leaves nothing behind. The
    // loop compares by position, so the new index 2 must also come out in its place in the order.
    ASSERT_EQ(got.entities.size(), next.entities.size());
    for (size_t i = 0; i < got.entities.size(); ++i) {
        EXPECT_EQ(got.entities[i].netId, next.entities[i].netId);
        EXPECT_EQ(got.entities[i].index, next.entities[i].index);
        EXPECT_TRUE(got.entities[i].SamePose(next.entities[i])) << i;
        EXPECT_EQ(got.entities[i].animator, next.entities[i].animator);
    }

    // A walking step costs a few bytes.
    Snapshot step = base;
    step.tick = 8;
    step.entities[0] = Entity(0, 11, {1.2f, 0, 1.1f}, Quaternion::Euler(0, 10, 0));
    // The sizes are unsigned, so a step encoded smaller than the idle snapshot would wrap and fail
    // here too.
    EXPECT_LE(Encode(step, &base).size() - idle.size(), 8u);
}

TEST(SnapshotCodec, TheTeleportCountTravelsWhenItChanges) {
    Snapshot base{7, 1.0, {Entity(0, 11, {1, 0, 1})}};
    base.entities[0].teleports = 255;
    Snapshot full = Decode(Encode(base, nullptr), nullptr);
    ASSERT_EQ(full.entities.size(), 1u);
    EXPECT_EQ(full.entities[0].teleports, 255);

    Snapshot jumped = base;
    jumped.tick = 8;
    // The count goes down, from 255 to 0, so the writer has to look for a different value and not
    // for a greater one.
    jumped.entities[0].teleports = 0;  // wrapped round
    size_t entries = 0;
    Snapshot got = Decode(Encode(jumped, &base), &base, &entries);
    EXPECT_EQ(entries, 1u) << "a teleport to the same cell still travels";
    ASSERT_EQ(got.entities.size(), 1u);
    EXPECT_EQ(got.entities[0].teleports, 0);
    EXPECT_TRUE(got.entities[0].SamePose(base.entities[0]));
}

TEST(SnapshotCodec, MalformedEntriesAreRefused) {
    // The baseline holds index 0 alone, so entries that move or remove another index have nothing
    // to act on.
    Snapshot base{7, 1.0, {Entity(0, 11, {1, 0, 1})}};
    const std::vector<std::vector<uint8_t>> bad = {
        {8, 1, 0, 0, 0, 0, 1, 5, 2},            // removes index 5, which the baseline lacks
        {8, 1, 0, 0, 0, 0, 1, 1, 4, 2, 2, 2},   // moves index 1, which the baseline lacks
        {8, 1, 0, 0, 0, 0, 1, 0, 0x80},         // teleport count cut off
        {8, 1, 0, 0, 0, 0, 1, 0, 1 | 4 | 8 | 16, 0, 1, 1, 1, 0, 0},  // new with net id 0
        {8, 1, 0, 0, 0, 0, 1, 0, 4, 0x8F, 0x4E},  // cell moved below zero
        {8, 1, 0, 0, 0, 0, 1, 0, 64, 2, 4},     // animator mask beyond its count
        {8, 9, 0, 0, 0, 0, 1},                  // baseline after the tick
        {8, 1, 0, 0, 0, 0, 1, 0, 16},           // truncated rotation
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        NetworkReader r(bad[i]);
        auto header = ReadSnapshotHeader(r);
        Snapshot out;
        // A stream may be refused at the header or at its entries; entries are read only after a
        // good header.
        if (r.ok()) ReadSnapshotEntries(r, header, &base, out);
        EXPECT_FALSE(r.ok()) << "case " << i;
        // Nothing may be left half built, not even entity 0 of the baseline, which comes before
        // the bad index in the first two cases.
        EXPECT_TRUE(out.entities.empty()) << "case " << i;
    }
}

// The server reads each client's moves into the storage of the message before: what it reads is the new
// message alone, however many moves the one before held.
TEST(SnapshotCodec, AMoveMessageReadIntoAnotherHoldsOnlyItsOwnMoves) {
    // Times in halves and small whole coordinates are exact in binary floating point, so the
    // results can be compared with EXPECT_EQ.
    auto movesOf = [](size_t count, uint32_t firstId) {
        ClientMoveMessage m;
        m.ackTick = firstId;
        for (size_t i = 0; i < count; ++i)
            m.moves.push_back({firstId + static_cast<uint32_t>(i), 0.5 * static_cast<double>(i), {1, 2, static_cast<float>(i)},
                               Quaternion::identity()});
        return m;
    };
    ClientMoveMessage storage;
    // The counts shrink, reach zero, grow past the earlier largest and shrink again, all in the
    // same storage.
    for (size_t count : {3u, 1u, 0u, 5u, 2u}) {
        // Each message gets ids of its own (31 to 33, then 11, none, 51 to 55, 21 and 22), so a
        // move left over from an earlier one shows up as a wrong id.
        const ClientMoveMessage sent = movesOf(count, static_cast<uint32_t>(10 * count + 1));
        NetworkWriter w;
        sent.Serialize(w);
        NetworkReader r(w.Data());
        storage.Deserialize(r);
        // AtEnd checks that the reader consumed exactly what Serialize wrote.
        ASSERT_TRUE(r.ok() && r.AtEnd()) << r.error();
        EXPECT_EQ(storage.ackTick, sent.ackTick);
        ASSERT_EQ(storage.moves.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(storage.moves[i].netId, sent.moves[i].netId);
            EXPECT_EQ(storage.moves[i].senderTime, sent.moves[i].senderTime);
            EXPECT_EQ(storage.moves[i].position, sent.moves[i].position);
        }
    }
}

}  // namespace
}  // namespace Korvane::Netcode
