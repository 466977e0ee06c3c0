/*
 * Checks the packet format that packs several messages into one batch, by building batches and
 * unpacking them again. MessageBatch writes a header and a payload per message, and UnpackMessages
 * either returns the whole list or refuses the packet with an error and no messages. The tests
 * also damage a good packet in several ways, and pin down the payload limit and the range of
 * name-based ids.
 */
#include <gtest/gtest.h>

#include "netcode/MessageFraming.h"

namespace Korvane::Netcode {
namespace {

TEST(MessageFraming, BatchSplitsBackIntoItsMessages) {
    MessageBatch batch;
    std::vector<uint8_t> a{1, 2, 3}, b{};
    batch.Add(0x0102, a);
    // An empty payload still costs a header and must come back as a message of its own.
    batch.Add(7, b);
    ASSERT_EQ(batch.Length(), 2 * kMessageHeaderBytes + 3);
    EXPECT_EQ(batch.Data()[0], 0x02);
    EXPECT_EQ(batch.Data()[2], 3);  // payload count, little-endian

    std::vector<FramedMessage> out;
    std::string error;
    ASSERT_TRUE(UnpackMessages(batch.Data(), 1024, out, error)) << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, 0x0102);
    EXPECT_EQ(std::vector<uint8_t>(out[0].payload.begin(), out[0].payload.end()), a);
    EXPECT_EQ(out[1].id, 7);
    EXPECT_TRUE(out[1].payload.empty());
}

TEST(MessageFraming, MalformedPacketsAreRefusedWhole) {
    MessageBatch good;
    good.Add(9, std::vector<uint8_t>{1, 2, 3, 4});
    std::vector<uint8_t> bytes(good.Data().begin(), good.Data().end());

    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
    };
    std::vector<Case> cases = {{"empty", {}}};
    // Each proper prefix of the packet is tried, so the cut falls once at each position inside the
    // header and the payload.
    for (size_t cut = 1; cut < bytes.size(); ++cut) cases.push_back({"cut", {bytes.begin(), bytes.begin() + cut}});
    auto trailing = bytes;
    trailing.push_back(0);
    cases.push_back({"trailing byte", trailing});
    auto oversized = bytes;
    // Both count bytes become 0xFF, claiming 65535 payload bytes where 4 follow. That is also
    // above the 1024 limit, so the test asks for some error text and not a particular one.
    oversized[2] = 0xFF;
    oversized[3] = 0xFF;
    cases.push_back({"count past end", oversized});

    for (const auto& c : cases) {
        std::vector<FramedMessage> out;
        std::string error;
        EXPECT_FALSE(UnpackMessages(c.packet, 1024, out, error)) << c.name << " " << c.packet.size();
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(MessageFraming, PayloadAboveTheLimitIsRefused) {
    MessageBatch batch;
    batch.Add(1, std::vector<uint8_t>(100, 0));
    std::vector<FramedMessage> out;
    std::string error;
    // The limit is inclusive: 100 bytes fail against 99 and pass against 100.
    EXPECT_FALSE(UnpackMessages(batch.Data(), 99, out, error));
    EXPECT_NE(error.find("exceeds"), std::string::npos);
    EXPECT_TRUE(UnpackMessages(batch.Data(), 100, out, error));
}

TEST(MessageFraming, StableIdsStayOutOfTheLayersRange) {
    EXPECT_GE(StableMessageId("AuthRequestMessage"), 0x100);
    EXPECT_NE(StableMessageId("AuthRequestMessage"), StableMessageId("AuthResponseMessage"));
    // The static_assert also proves that the id can be computed at compile time.
    static_assert(StableMessageId("X") == StableMessageId("X"));
}

}  // namespace
}  // namespace Korvane::Netcode
