/*
 * Appends values to one growing byte buffer and takes them back out of a span. Nothing on the wire
 * names a field's type, so reads must follow the order and widths of the writes. The larger forms
 * are built from the integer ones, floats travelling as their bit patterns. On the reading side
 * Require and Fail act as the gate: once a reason is recorded the position stands still, which
 * lets composite reads run on without checking after each part. The text helpers at file scope
 * keep no state.
 */
#include "netcode/NetworkWriter.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace Korvane::Netcode {

void NetworkWriter::WriteFloat(float v) { WriteUInt32(std::bit_cast<uint32_t>(v)); }
void NetworkWriter::WriteDouble(double v) { WriteUInt64(std::bit_cast<uint64_t>(v)); }

void NetworkWriter::WriteString(std::string_view text) {
    if (text.size() > kMaxStringBytes) {
        // text[cut] is the first byte left out. If a three-byte character starts at 65534,
        // text[65535] is a continuation byte, so the cut moves to 65534 and the character goes
        // whole.
        size_t cut = kMaxStringBytes;
        // Step back over continuation bytes so the cut falls between characters.
        while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
    }
    WriteUInt16(static_cast<uint16_t>(text.size()));
    buffer_.insert(buffer_.end(), text.begin(), text.end());
}

void NetworkWriter::WriteBytes(std::span<const uint8_t> bytes) {
    WriteUInt32(static_cast<uint32_t>(bytes.size()));
    WriteRaw(bytes);
}

// `bytes` must not point into this writer's own buffer: a vector cannot insert a range of itself.
void NetworkWriter::WriteRaw(std::span<const uint8_t> bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }

void NetworkWriter::WriteVector3(const Engine::Vector3& v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
    WriteFloat(v.z);
}

void NetworkWriter::WriteQuaternion(const Engine::Quaternion& q) {
    WriteFloat(q.x);
    WriteFloat(q.y);
    WriteFloat(q.z);
    WriteFloat(q.w);
}

void NetworkWriter::WriteVarUInt(uint64_t v) {
    // Bit 7 of v is masked by the marker but stays in v for the next byte, as the shift is only 7.
    // 300 gives 0xAC, then 2 remains and ends the number as 0x02; 0 still takes one byte.
    while (v >= 0x80) {
        buffer_.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    buffer_.push_back(static_cast<uint8_t>(v));
}

void NetworkWriter::PatchUInt32(size_t position, uint32_t v) {
    // at() throws when the four bytes do not all lie within what has been written.
    for (int i = 0; i < 4; ++i) buffer_.at(position + i) = static_cast<uint8_t>(v >> (8 * i));
}

bool NetworkReader::Require(size_t count, const char* what) {
    if (!ok()) return false;
    // Compared by subtraction, as position_ never passes the size, while position_ + count could
    // wrap.
    if (data_.size() - position_ < count) {
        Fail(std::string("truncated ") + what + " at byte " + std::to_string(position_));
        return false;
    }
    return true;
}

void NetworkReader::Fail(std::string reason) {
    // The first reason wins, being the cause of what follows. An empty one is replaced because an
    // empty error_ means ok.
    if (ok()) error_ = reason.empty() ? "malformed" : std::move(reason);
}

uint64_t NetworkReader::ReadTruncated(size_t bytes) {
    Require(bytes, "integer");
    return 0;
}

bool NetworkReader::ReadBool() {
    uint8_t v = ReadByte();
    if (v > 1) Fail("bool byte " + std::to_string(v) + " is neither 0 nor 1");
    return v == 1;
}

float NetworkReader::ReadFloat() {
    float v = std::bit_cast<float>(ReadUInt32());
    // An integer read that failed gives zero bits, which are a finite 0, so the earlier reason
    // stands.
    if (!std::isfinite(v)) {
        Fail("non-finite float");
        return 0;
    }
    return v;
}

double NetworkReader::ReadDouble() {
    double v = std::bit_cast<double>(ReadUInt64());
    if (!std::isfinite(v)) {
        Fail("non-finite double");
        return 0;
    }
    return v;
}

std::string NetworkReader::ReadString() {
    uint16_t count = ReadUInt16();
    if (!Require(count, "string")) return {};
    std::string text(reinterpret_cast<const char*>(data_.data() + position_), count);
    position_ += count;
    if (!IsValidUtf8(text)) {
        Fail("string is not valid UTF-8");
        return {};
    }
    return text;
}

std::vector<uint8_t> NetworkReader::ReadBytes(size_t maxCount) {
    auto raw = ReadBytesView(maxCount);
    return {raw.begin(), raw.end()};
}

std::span<const uint8_t> NetworkReader::ReadBytesView(size_t maxCount) {
    uint32_t count = ReadUInt32();
    if (ok() && count > maxCount) {
        Fail("byte array of " + std::to_string(count) + " exceeds " + std::to_string(maxCount));
        return {};
    }
    return ReadRaw(count);
}

std::span<const uint8_t> NetworkReader::ReadRaw(size_t count) {
    if (!Require(count, "bytes")) return {};
    auto view = data_.subspan(position_, count);
    position_ += count;
    return view;
}

Engine::Vector3 NetworkReader::ReadVector3() {
    Engine::Vector3 v;
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    // A failure in any component drops all three, so no half-read vector gets out.
    return ok() ? v : Engine::Vector3{};
}

Engine::Quaternion NetworkReader::ReadQuaternion() {
    Engine::Quaternion q;
    q.x = ReadFloat();
    q.y = ReadFloat();
    q.z = ReadFloat();
    q.w = ReadFloat();
    return ok() ? q : Engine::Quaternion{};
}

std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<uint8_t>(c);
        // Bytes from 0x80 up pass unchanged, keeping UTF-8 text readable; a newline becomes \x0A.
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the character's last byte, so it must lie below the size.
        if (i + static_cast<size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        // The minimum for the length refuses overlong forms: C0 80 decodes to 0, below 0x80.
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

uint64_t NetworkReader::ReadVarUInt() {
    uint64_t value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        uint8_t byte = ReadByte();
        // Without this, the 0 from a failed read would pass for a last byte and return a partial
        // value.
        if (!ok()) return 0;
        // Nine bytes fill 63 bits, so the tenth may hold only bit 63; a larger value or a
        // continuation bit goes to the failure below.
        if (shift == 63 && byte > 1) break;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    Fail("variable-length integer too long at byte " + std::to_string(position_));
    return 0;
}

}  // namespace Korvane::Netcode
