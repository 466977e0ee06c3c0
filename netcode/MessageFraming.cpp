/*
 * Packs messages behind a fixed header of id and payload size, and walks the same layout to split
 * a received packet, accepting all of it or nothing.
 */
#include "netcode/MessageFraming.h"

namespace Korvane::Netcode {

// A 3-byte payload adds 9 bytes: 2 for the id, 4 for the size, then the payload.
void MessageBatch::Add(MessageId id, std::span<const uint8_t> payload) {
    writer_.WriteUInt16(id);
    writer_.WriteUInt32(static_cast<uint32_t>(payload.size()));
    writer_.WriteRaw(payload);
}

bool UnpackMessages(std::span<const uint8_t> packet, size_t maxPayloadBytes, std::vector<FramedMessage>& out,
                    std::string& error) {
    out.clear();
    if (packet.empty()) {
        error = "empty packet";
        return false;
    }
    NetworkReader reader(packet);
    while (reader.ok() && !reader.AtEnd()) {
        FramedMessage message;
        message.id = reader.ReadUInt16();
        uint32_t count = reader.ReadUInt32();
        // The size is judged only if the header was read whole; a payload exactly at the limit
        // passes.
        if (reader.ok() && count > maxPayloadBytes) {
            error = "message " + std::to_string(message.id) + " of " + std::to_string(count) +
                    " bytes exceeds the limit of " + std::to_string(maxPayloadBytes);
            out.clear();
            return false;
        }
        message.payload = reader.ReadRaw(count);
        if (reader.ok()) out.push_back(message);
    }
    if (!reader.ok()) {
        error = "bad framing: " + reader.error();
        out.clear();
        return false;
    }
    return true;
}

}  // namespace Korvane::Netcode
