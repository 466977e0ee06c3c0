/*
 * Pins down the byte format shared by NetworkWriter and NetworkReader. Values are written to a
 * buffer and read back in the same order, because the bytes carry no type tags that could reveal a
 * mismatch. The reader tests feed it cut or invalid bytes and check that a failure sticks to the
 * reader rather than passing as a plausible value. The last test covers Printable, which makes
 * control characters in text visible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "netcode/NetworkWriter.h"

namespace Korvane::Netcode {
namespace {

TEST(NetworkWriter, RoundTripsEveryPrimitiveInLittleEndian) {
    NetworkWriter w;
    w.WriteBool(true);
    w.WriteByte(0xAB);
    w.WriteInt16(-2);
    w.WriteUInt32(0x01020304);
    w.WriteInt64(std::numeric_limits<int64_t>::min());
    w.WriteFloat(1.5f);
    w.WriteDouble(-0.25);
    w.WriteString("héllo");
    w.WriteVector3({1, 2, 3});
    w.WriteQuaternion({0, 0.5f, 0, 0.75f});
    w.WriteBytes(std::vector<uint8_t>{9, 8});

    // Offsets follow from the sizes: bool at 0, byte at 1, int16 at 2 and 3, uint32 at 4 to 7. As
    // an int16, -2 is 0xFFFE, so 0xFE comes first.
    auto d = w.Data();
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 0xAB);
    EXPECT_EQ(d[2], 0xFE);
    EXPECT_EQ(d[3], 0xFF);
    EXPECT_EQ(d[4], 0x04);  // least significant byte first
    EXPECT_EQ(d[7], 0x01);

    NetworkReader r(d);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_EQ(r.ReadByte(), 0xAB);
    EXPECT_EQ(r.ReadInt16(), -2);
    EXPECT_EQ(r.ReadUInt32(), 0x01020304u);
    EXPECT_EQ(r.ReadInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadDouble(), -0.25);
    EXPECT_EQ(r.ReadString(), "héllo");
    EXPECT_EQ(r.ReadVector3(), (Engine::Vector3{1, 2, 3}));
    auto q = r.ReadQuaternion();
    EXPECT_EQ(q.y, 0.5f);
    EXPECT_EQ(q.w, 0.75f);
    EXPECT_EQ(r.ReadBytes(), (std::vector<uint8_t>{9, 8}));
    EXPECT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r.AtEnd());
}

TEST(NetworkWriter, StringFormIsByteCountThenUtf8) {
    NetworkWriter w;
    w.WriteString("ab");
    EXPECT_EQ(std::vector<uint8_t>(w.Data().begin(), w.Data().end()), (std::vector<uint8_t>{2, 0, 'a', 'b'}));
}

TEST(NetworkWriter, OverlongStringIsCutBetweenCharacters) {
    // With the accent added the text is one byte over the limit. A plain byte cut would leave half
    // a character, which ReadString refuses as bad UTF-8, so the writer has to drop both bytes.
    std::string text(NetworkWriter::kMaxStringBytes - 1, 'x');
    text += "é";  // two bytes: the second would fall past the limit
    NetworkWriter w;
    w.WriteString(text);
    NetworkReader r(w.Data());
    auto back = r.ReadString();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(back, std::string(NetworkWriter::kMaxStringBytes - 1, 'x'));
}

TEST(NetworkReader, EveryTruncationFailsAndLaterReadsReturnZero) {
    NetworkWriter w;
    w.WriteInt32(7);
    w.WriteString("name");
    w.WriteVector3({1, 2, 3});
    // With cut at 4 the integer still reads as 7 and the string count fails. A cut inside the
    // vector must give a wholly zero vector, not a partly filled one.
    for (size_t cut = 0; cut < w.Length(); ++cut) {
        NetworkReader r(w.Data().first(cut));
        r.ReadInt32();
        r.ReadString();
        auto v = r.ReadVector3();
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
        EXPECT_EQ(v, Engine::Vector3{});
        EXPECT_EQ(r.ReadInt32(), 0);
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

TEST(NetworkReader, RefusesValuesNoWriterProduces) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        void (*read)(NetworkReader&);
    };
    const Case cases[] = {
        {"bool 2", {2}, [](NetworkReader& r) { r.ReadBool(); }},
        {"NaN float", {0x00, 0x00, 0xC0, 0x7F}, [](NetworkReader& r) { r.ReadFloat(); }},
        {"infinite float", {0x00, 0x00, 0x80, 0x7F}, [](NetworkReader& r) { r.ReadFloat(); }},
        {"string count past end", {5, 0, 'a'}, [](NetworkReader& r) { r.ReadString(); }},
        {"bad UTF-8", {2, 0, 0xC3, 0x28}, [](NetworkReader& r) { r.ReadString(); }},
        {"overlong UTF-8", {2, 0, 0xC0, 0xAF}, [](NetworkReader& r) { r.ReadString(); }},
        {"surrogate in UTF-8", {3, 0, 0xED, 0xA0, 0x80}, [](NetworkReader& r) { r.ReadString(); }},
        {"huge byte array", {0xFF, 0xFF, 0xFF, 0xFF}, [](NetworkReader& r) { r.ReadBytes(); }},
    };
    for (const auto& c : cases) {
        NetworkReader r(c.bytes);
        c.read(r);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_FALSE(r.error().empty()) << c.name;
    }
}

TEST(NetworkReader, FirstFailureReasonIsKept) {
    // A bool is 0 or 1, so the 2 makes ReadBool fail first. Fail must then leave that reason
    // alone, since later errors are usually just consequences of it.
    std::vector<uint8_t> bytes{2};
    NetworkReader r(bytes);
    r.ReadBool();
    r.Fail("later reason");
    EXPECT_NE(r.error().find("bool"), std::string::npos);
}

}  // namespace
}  // namespace Korvane::Netcode

namespace Korvane::Netcode {
namespace {

TEST(Printable, WritesControlCharactersAsEscapes) {
    // Only the control bytes are replaced; the printable rest of the colour sequence stays as
    // text.
    EXPECT_EQ(Printable("Room\n\x1b[31mred"), "Room\\x0A\\x1B[31mred");
    EXPECT_EQ(Printable("héllo"), "héllo");
}

}  // namespace
}  // namespace Korvane::Netcode
