#pragma once
// Message identifiers and the framing of messages inside one transport packet.
//
// Packet layout (one ENet packet or in-memory delivery): one or more messages back to back, each
//   uint16 message id | uint32 payload byte count | payload
// A packet whose framing does not add up exactly (a count beyond the end, trailing bytes, an empty packet)
// is refused as a whole before any of its messages is handled.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netcode/NetworkWriter.h"

namespace Korvane::Netcode {

using MessageId = uint16_t;

// Ids below 0x100 belong to the replication layer itself; messages declared elsewhere get a stable id
// from their name, always at or above 0x100.
constexpr MessageId StableMessageId(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    auto folded = static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
    return folded < 0x100 ? static_cast<MessageId>(folded + 0x100) : folded;
}

inline constexpr size_t kMessageHeaderBytes = 6;

// Collects messages into one packet per channel until it is flushed.
class MessageBatch {
public:
    void Add(MessageId id, std::span<const uint8_t> payload);
    // Messages framed already (another batch's data).
    void AddFramed(std::span<const uint8_t> messages) { writer_.WriteRaw(messages); }
    bool Empty() const { return writer_.Length() == 0; }
    std::span<const uint8_t> Data() const { return writer_.Data(); }
    size_t Length() const { return writer_.Length(); }
    void Clear() { writer_.Reset(); }

private:
    NetworkWriter writer_;
};

struct FramedMessage {
    MessageId id = 0;
    std::span<const uint8_t> payload;
};

// Splits a packet into its messages. Returns false with a reason when the framing is malformed or a
// payload is larger than `maxPayloadBytes`; `out` then holds nothing.
bool UnpackMessages(std::span<const uint8_t> packet, size_t maxPayloadBytes, std::vector<FramedMessage>& out,
                    std::string& error);

}  // namespace Korvane::Netcode
