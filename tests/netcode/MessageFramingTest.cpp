/*
 * Checks that messages framed into one batch split back into the same ids and payloads, and that a
 * damaged packet or a payload above the given limit is refused. The last test compares two ways
 * into a connection: SendRaw takes messages one at a time, while SendFramed takes the bytes of a
 * filled MessageBatch. A recording connection stands in for the network, so that the packets of
 * both ways can be compared after a flush.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "netcode/MessageFraming.h"
#include "netcode/NetworkConnection.h"

namespace Korvane::Netcode {
namespace {

TEST(MessageFraming, BatchSplitsBackIntoItsMessages) {
    MessageBatch batch;
    std::vector<uint8_t> a{1, 2, 3}, b{};
    batch.Add(0x0102, a);
    batch.Add(7, b);
    // Two headers and the 3 payload bytes of the first message: the empty second message still
    // takes a header.
    ASSERT_EQ(batch.Length(), 2 * kMessageHeaderBytes + 3);
    // The id is written low byte first, so 0x0102 starts with 0x02.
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
    // The packet is one header and 4 payload bytes, cut at each length short of whole, so the cuts
    // fall both inside the header and inside the payload.
    for (size_t cut = 1; cut < bytes.size(); ++cut) cases.push_back({"cut", {bytes.begin(), bytes.begin() + cut}});
    auto trailing = bytes;
    trailing.push_back(0);
    cases.push_back({"trailing byte", trailing});
    auto oversized = bytes;
    // Bytes 2 and 3 are the payload count, which becomes 65535 while 4 bytes follow.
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

// The limit counts payload bytes without the header and is inclusive: 100 bytes fail at 99 and
// pass at 100.
TEST(MessageFraming, PayloadAboveTheLimitIsRefused) {
    MessageBatch batch;
    batch.Add(1, std::vector<uint8_t>(100, 0));
    std::vector<FramedMessage> out;
    std::string error;
    EXPECT_FALSE(UnpackMessages(batch.Data(), 99, out, error));
    EXPECT_NE(error.find("exceeds"), std::string::npos);
    EXPECT_TRUE(UnpackMessages(batch.Data(), 100, out, error));
}

// Ids made from names must be 0x100 (256) or higher. The static_assert also requires the function
// to work at compile time.
TEST(MessageFraming, StableIdsStayOutOfTheLayersRange) {
    EXPECT_GE(StableMessageId("AuthRequestMessage"), 0x100);
    EXPECT_NE(StableMessageId("AuthRequestMessage"), StableMessageId("AuthResponseMessage"));
    static_assert(StableMessageId("X") == StableMessageId("X"));
}

// A connection that keeps the packets it would send.
class RecordingConnection final : public NetworkConnection {
public:
    std::vector<std::pair<Channel, std::vector<uint8_t>>> packets;

protected:
    void SendPacket(Channel channel, std::span<const uint8_t> packet) override {
        // The span is copied, since the caller's buffer need not outlive the call.
        packets.emplace_back(channel, std::vector<uint8_t>(packet.begin(), packet.end()));
    }
};

// Messages handed over framed already leave in the same packets as the same messages sent one by one,
// whether they fit in what the batch holds or not.
TEST(MessageFraming, FramedMessagesAreBatchedAsTheSameMessagesSentOneByOne) {
    struct Case {
        const char* name;
        Channel channel;
        size_t held;                 // payload bytes of a message in the batch before
        std::vector<size_t> framed;  // payload bytes of each framed message
    };
    const Case cases[] = {
        {"fits an empty batch", Channel::Unreliable, 0, {300, 300, 300}},
        {"fits beside what is held", Channel::Unreliable, 200, {300, 300}},
        {"the batch goes first", Channel::Unreliable, 900, {300, 300}},
        {"split across packets", Channel::Unreliable, 0, {500, 500, 500, 500}},
        {"one larger than a packet", Channel::Unreliable, 100, {2000, 10}},
        {"reliable, split", Channel::Reliable, 40000, {20000, 20000}},
        {"reliable, fits", Channel::Reliable, 40000, {10000, 10000}},
    };
    for (const auto& c : cases) {
        RecordingConnection oneByOne, framed;
        const std::vector<uint8_t> held(c.held, 1);
        if (c.held > 0) {
            oneByOne.SendRaw(3, held, c.channel);
            framed.SendRaw(3, held, c.channel);
        }
        MessageBatch messages;
        for (size_t i = 0; i < c.framed.size(); ++i) {
            // Each payload has its own fill byte, 10 then 11 and so on, so a swapped or mixed
            // message would show.
            const std::vector<uint8_t> payload(c.framed[i], static_cast<uint8_t>(i + 10));
            oneByOne.SendRaw(static_cast<MessageId>(20 + i), payload, c.channel);
            messages.Add(static_cast<MessageId>(20 + i), payload);
        }
        framed.SendFramed(messages.Data(), c.channel);
        oneByOne.Flush();
        framed.Flush();
        // This compares channel, packet boundaries and bytes; the check after it keeps two empty
        // lists from passing as equal.
        EXPECT_EQ(framed.packets, oneByOne.packets) << c.name;
        EXPECT_GE(oneByOne.packets.size(), 1u) << c.name;
    }
}

}  // namespace
}  // namespace Korvane::Netcode
