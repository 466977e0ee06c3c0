#pragma once
// Bounds-checked serialisation of the wire's primitive values.
//
// Wire layout of the primitives (all multi-byte values little-endian):
//   bool              1 byte, 0 or 1 (the reader refuses any other value)
//   byte / sbyte      1 byte
//   (u)int16/32/64    2 / 4 / 8 bytes, two's complement
//   float / double    IEEE-754 binary32 / binary64
//   string            uint16 byte count, then that many bytes of UTF-8 (no terminator)
//   bytes             uint32 byte count, then the bytes
//   Vector3           three floats x, y, z
//   Quaternion        four floats x, y, z, w
//   varuint           7 bits a byte, lowest first, high bit set on every byte but the last (at most 10 bytes)
//   varint            zig-zag mapped to a varuint (0, -1, 1, -2 … → 0, 1, 2, 3 …)
//
// The reader never reads past its end: the first failed read records a reason, every later read returns a
// zero value, and the caller checks ok() once at the end of a message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace Korvane::Netcode {

class NetworkWriter {
public:
    static constexpr size_t kMaxStringBytes = 65535;

    void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
    void WriteByte(uint8_t v) { buffer_.push_back(v); }
    void WriteSByte(int8_t v) { WriteByte(static_cast<uint8_t>(v)); }
    void WriteUInt16(uint16_t v) { WriteLittleEndian<2>(v); }
    void WriteInt16(int16_t v) { WriteUInt16(static_cast<uint16_t>(v)); }
    void WriteUInt32(uint32_t v) { WriteLittleEndian<4>(v); }
    void WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }
    void WriteUInt64(uint64_t v) { WriteLittleEndian<8>(v); }
    void WriteInt64(int64_t v) { WriteUInt64(static_cast<uint64_t>(v)); }
    void WriteFloat(float v);
    void WriteDouble(double v);
    // Text longer than the string form allows is cut at the last whole UTF-8 character that fits.
    void WriteString(std::string_view text);
    void WriteBytes(std::span<const uint8_t> bytes);
    // Appends bytes with no count in front (framing, nested messages).
    void WriteRaw(std::span<const uint8_t> bytes);
    void WriteVector3(const Engine::Vector3& v);
    void WriteQuaternion(const Engine::Quaternion& q);
    void WriteVarUInt(uint64_t v);
    void WriteVarInt(int64_t v) { WriteVarUInt((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }

    // Overwrites four bytes written earlier at `position` (length fields filled in afterwards).
    void PatchUInt32(size_t position, uint32_t v);
    // The bytes form written in place: BeginBytes leaves room for the count, and EndBytes, given what it
    // returned, fills in the count of what was written since.
    size_t BeginBytes() {
        const size_t at = Length();
        WriteUInt32(0);
        return at;
    }
    void EndBytes(size_t begun) { PatchUInt32(begun, static_cast<uint32_t>(Length() - begun - 4)); }

    std::span<const uint8_t> Data() const { return buffer_; }
    size_t Length() const { return buffer_.size(); }
    void Reset() { buffer_.clear(); }  // keeps the capacity, so a reused writer stops allocating

private:
    // One resize and the bytes in place, rather than a push_back (and its capacity check) per byte.
    template <size_t Bytes>
    void WriteLittleEndian(uint64_t v) {
        const size_t at = buffer_.size();
        buffer_.resize(at + Bytes);
        uint8_t* out = buffer_.data() + at;
        for (size_t i = 0; i < Bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> buffer_;
};

class NetworkReader {
public:
    NetworkReader() = default;
    explicit NetworkReader(std::span<const uint8_t> data) : data_(data) {}

    bool ReadBool();
    uint8_t ReadByte() { return static_cast<uint8_t>(ReadLittleEndian<1>()); }
    int8_t ReadSByte() { return static_cast<int8_t>(ReadByte()); }
    uint16_t ReadUInt16() { return static_cast<uint16_t>(ReadLittleEndian<2>()); }
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    uint32_t ReadUInt32() { return static_cast<uint32_t>(ReadLittleEndian<4>()); }
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    uint64_t ReadUInt64() { return ReadLittleEndian<8>(); }
    int64_t ReadInt64() { return static_cast<int64_t>(ReadUInt64()); }
    // Non-finite values are refused: nothing the game sends is NaN or infinite.
    float ReadFloat();
    double ReadDouble();
    // Refuses counts beyond the data and text that is not valid UTF-8.
    std::string ReadString();
    std::vector<uint8_t> ReadBytes(size_t maxCount = 1u << 20);
    // The same bytes form as a view into the data, which must outlive it.
    std::span<const uint8_t> ReadBytesView(size_t maxCount = 1u << 20);
    // The next `count` bytes as a view into the data (empty and failed when fewer remain).
    std::span<const uint8_t> ReadRaw(size_t count);
    Engine::Vector3 ReadVector3();
    Engine::Quaternion ReadQuaternion();
    // Refuses forms longer than 10 bytes or beyond 64 bits.
    uint64_t ReadVarUInt();
    int64_t ReadVarInt() {
        uint64_t v = ReadVarUInt();
        return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    }

    // Records a failure found by the caller (a value out of range, an unknown id).
    void Fail(std::string reason);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    size_t Position() const { return position_; }
    size_t Remaining() const { return ok() ? data_.size() - position_ : 0; }
    bool AtEnd() const { return Remaining() == 0; }

private:
    // Read in place while the reader is good and the bytes are there; the rest (a failure to record, or
    // one recorded already) goes the long way.
    template <size_t Bytes>
    uint64_t ReadLittleEndian() {
        if (!ok() || data_.size() - position_ < Bytes) [[unlikely]] return ReadTruncated(Bytes);
        const uint8_t* in = data_.data() + position_;
        uint64_t v = 0;
        for (size_t i = 0; i < Bytes; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
        position_ += Bytes;
        return v;
    }
    // A read of `bytes` that cannot be made: fails the reader unless it failed already, and gives 0.
    uint64_t ReadTruncated(size_t bytes);
    bool Require(size_t count, const char* what);

    std::span<const uint8_t> data_;
    size_t position_ = 0;
    std::string error_;
};

// `text` with control characters written as \xNN, for echoing text from the network into a log line.
std::string Printable(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace Korvane::Netcode
