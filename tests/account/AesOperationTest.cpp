// The stored form of the local inventory cache.
#include <gtest/gtest.h>

#include "game/account/AesOperation.h"

namespace Korvane::Account {
namespace {

// The key is 24 characters long, which selects AES-192, the cipher the reference values were made
// with.
const std::string key = "Tq7mBz29HrKw4nPd0xLs8VcY";

TEST(AesOperation, MatchesTheStoredFormat) {
    // Reference values from `openssl enc -aes-192-cbc` with a zero IV.
    EXPECT_EQ(AesOperation::EncryptString(key, ""), "PY5Mb0IwDAu/XfVDCX+sFQ==");
    // This text is exactly 16 bytes, so padding adds a whole second block: 32 bytes of cipher, or
    // 44 Base64 characters.
    EXPECT_EQ(AesOperation::EncryptString(key, R"({"inventory":[]})"), "q5cC/+0XHiXyEKRNuzlaznSXq7FMus5qd1qsF+qX8vM=");
    // Even empty text becomes one 16-byte block of padding, which Base64 writes as 24 characters.
    EXPECT_EQ(AesOperation::EncryptString(key, "").size(), 24u);
    // With a fixed IV, equal key and text must give equal output. A random IV would break this and
    // the reference values above.
    EXPECT_EQ(AesOperation::EncryptString(key, "same"), AesOperation::EncryptString(key, "same"));
}

TEST(AesOperation, RoundTripsAnyText) {
    // The lengths cover no data, part of a block, exactly one block, multi-byte UTF-8 and many
    // blocks.
    const std::string texts[] = {"", "a", "exactly16bytes!!", R"({"inventory":[{"ItemId":"item.akm"}]})",
                                 "Zoë – 勇者 – 🎯", std::string(1000, 'x')};
    // Keys of 24, 16 and 32 bytes cover the three AES key sizes.
    for (const std::string& k : {key, std::string("0123456789abcdef"), std::string(32, 'k')}) {
        for (const auto& text : texts) EXPECT_EQ(AesOperation::DecryptString(k, AesOperation::EncryptString(k, text)), text);
    }
}

TEST(AesOperation, BadInputFails) {
    std::string cipher = AesOperation::EncryptString(key, R"({"inventory":[{"ItemId":"item.akm"}]})");
    // The truncated case keeps 24 of 64 Base64 characters. They decode to 18 bytes, which is not a
    // multiple of the 16-byte block. The empty case fails too, because even empty text encrypts to
    // a full block.
    const std::pair<const char*, std::string> cases[] = {
        {"not Base64", "@@@@"},
        {"Base64 of a wrong length", "abc"},
        {"padding in the middle", "ab==abcd"},
        {"not whole blocks", "AAAAAAAA"},
        {"truncated", cipher.substr(0, 24)},
        {"empty", ""},
    };
    for (const auto& [what, text] : cases) EXPECT_THROW(AesOperation::DecryptString(key, text), std::runtime_error) << what;
    // Decrypting with a different key has to throw rather than return garbled text.
    EXPECT_THROW(AesOperation::DecryptString("AAAAAAAAAAAAAAAAAAAAAAAA", AesOperation::EncryptString(key, "")),
                 std::runtime_error);
    // Nine characters match none of the AES key sizes, so encryption throws as well.
    EXPECT_THROW(AesOperation::EncryptString("short key", "x"), std::runtime_error);
}

TEST(AesOperation, AByteOrderMarkIsDropped) {
    EXPECT_EQ(AesOperation::DecryptString(key, AesOperation::EncryptString(key, "\xEF\xBB\xBFhello")), "hello");
    // The explicit length of 6 keeps the embedded zero bytes, which would otherwise end the string
    // early. The FF FE mark selects little-endian UTF-16, and the result comes back as UTF-8.
    EXPECT_EQ(AesOperation::DecryptString(key, AesOperation::EncryptString(key, std::string("\xFF\xFEh\0i\0", 6))), "hi");
}

}  // namespace
}  // namespace Korvane::Account
