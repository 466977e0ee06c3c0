/*
 * Pins down the bytes that a behaviour's sync members write and read. A full state is the values
 * back to back; a delta is an eight-byte mask of the changed members followed by their values,
 * both in declaration order. Reading takes two calls: ParseDelta checks the bytes, and
 * ApplyPending then changes the members. The fixture brings up a listening server peer first, and
 * the behaviours are created within its scope.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "netcode/NetworkBehaviour.h"
#include "netcode/NetworkSystem.h"

namespace Korvane::Netcode {
namespace {

using Bytes = std::vector<uint8_t>;

class Settings final : public NetworkBehaviour {
public:
    SyncVar<int32_t> mode{this, 0};
    SyncVar<std::string> title{this, std::string("ab")};
    SyncVar<float> time{this, 0.f};
    SyncVar<uint8_t> flags{this, 0};
};

class Collections final : public NetworkBehaviour {
public:
    SyncVar<int32_t> count{this, 0};
    SyncSet<int32_t> tags{this};
    SyncDictionary<int32_t, int32_t> scores{this};
    SyncSet<int32_t> more{this};
};

Bytes Of(const NetworkWriter& w) { return {w.Data().begin(), w.Data().end()}; }

class SyncLayout : public ::testing::Test {
protected:
    Engine::Peer peer{{"server", {}}};
    // Declared after peer because it refers to it: members are destroyed in reverse order, so the
    // scope ends while the peer still exists.
    Engine::PeerScope scope{peer};
    Settings* settings = nullptr;

    void SetUp() override {
        peer.AddSystem(std::make_unique<NetworkSystem>(peer));
        std::string error;
        ASSERT_TRUE(NetworkSystem::Of(peer).server().Listen(nullptr, 0, 4, nullptr, error));
        auto* o = Engine::SceneObject::Create("Settings");
        o->AddComponent<NetworkIdentity>();
        settings = o->AddComponent<Settings>();
    }
};

TEST_F(SyncLayout, FullStateIsEveryVariableInDeclarationOrder) {
    settings->mode = 2;
    settings->time = 1.5f;
    NetworkWriter w;
    settings->SerializeFull(w);
    // Little-endian: four bytes of mode, a two-byte length before the text, 1.5f as 0x3FC00000 low
    // byte first, and one byte of flags.
    EXPECT_EQ(Of(w), (Bytes{2, 0, 0, 0, 2, 0, 'a', 'b', 0x00, 0x00, 0xC0, 0x3F, 0}));
}

TEST_F(SyncLayout, DeltaIsTheDirtyMaskThenTheDirtyValuesInOrder) {
    settings->ClearDirty();
    settings->flags = 7;   // bit 8
    settings->mode = -1;   // bit 1
    EXPECT_EQ(settings->syncDirtyBits(), 0b1001u);
    NetworkWriter w;
    settings->SerializeDelta(w);
    EXPECT_EQ(Of(w), (Bytes{0x09, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7}));
}

// Clearing after a send forgets the operations of every member that had any, so the next delta carries
// only what changed since.
TEST_F(SyncLayout, ADeltaAfterAClearCarriesOnlyTheChangesSince) {
    auto* collections = settings->sceneObject().AddComponent<Collections>();
    collections->tags.Add(1);
    collections->scores.Set(1, 10);
    collections->more.Add(5);
    collections->ClearDirty();
    EXPECT_EQ(collections->syncDirtyBits(), 0u);
    collections->more.Add(6);  // bit 3
    collections->count = 3;    // bit 0
    NetworkWriter w;
    collections->SerializeDelta(w);
    // Mask 1 + 8, then count, then nine bytes for the single Add(6); the earlier 5 is gone.
    EXPECT_EQ(Of(w), (Bytes{0x09, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 6, 0, 0, 0}));
}

TEST_F(SyncLayout, ABadDeltaChangesNothing) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // 0x10 is bit 4, while Settings has bits 0 to 3. In the second case mode's 5 is whole but
    // title announces nine characters and has one, so applying values while reading would leave
    // mode at 5.
    const Case cases[] = {
        {"mask names a fifth member", {0x10, 0, 0, 0, 0, 0, 0, 0}},
        {"second value cut short", {0x03, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 9, 0, 'x'}},
        {"mask cut short", {0x01, 0, 0}},
    };
    for (const auto& c : cases) {
        NetworkReader r(c.bytes);
        EXPECT_FALSE(settings->ParseDelta(r)) << c.name;
        // Called even after a failed parse, to show that nothing was left pending.
        settings->ApplyPending();
        EXPECT_EQ(settings->mode.value(), 0) << c.name;
        EXPECT_EQ(settings->title.value(), "ab") << c.name;
    }
    Bytes good{0x01, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
    NetworkReader r(good);
    ASSERT_TRUE(settings->ParseDelta(r));
    settings->ApplyPending();
    EXPECT_EQ(settings->mode.value(), 5);
}

}  // namespace
}  // namespace Korvane::Netcode
