/*
 * Turns text into encrypted Base64 and back. Encryption passes the text through the cipher and
 * then Base64Encode. Decryption runs the steps in reverse, checks the block length in between, and
 * finally converts the result to UTF-8 if it starts with a byte-order mark. Both directions share
 * Run, so the cipher, IV and padding match, and failures surface as exceptions.
 */
#include "game/account/AesOperation.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace Korvane::Account {

namespace {

// The size counts bytes, not characters: a key with a two-byte UTF-8 letter needs one character
// fewer.
const EVP_CIPHER* CipherFor(const std::string& key) {
    switch (key.size()) {
        case 16: return EVP_aes_128_cbc();
        case 24: return EVP_aes_192_cbc();
        case 32: return EVP_aes_256_cbc();
        default: throw std::runtime_error("AES key must be 16, 24 or 32 bytes, not " + std::to_string(key.size()));
    }
}

std::string Run(bool encrypt, const std::string& key, const std::string& input) {
    const EVP_CIPHER* cipher = CipherFor(key);
    // The deleter frees the context on the throwing paths too.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // With a fixed IV, equal key and text give equal output, and no IV has to be stored beside the
    // text. Changing it would garble the first block of every cache already written.
    const unsigned char iv[16] = {};
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv,
                                  encrypt ? 1 : 0) != 1) {
        throw std::runtime_error("AES initialisation failed");
    }
    // Padding adds 1 to 16 bytes, so 16 extra are enough: a 16-byte text becomes 32 bytes.
    std::string out(input.size() + 16, '\0');
    int length = 0, final = 0;
    // Update writes only whole blocks and Final adds the last one behind them. For a 5-byte text,
    // Update gives 0 bytes and Final 16. When decrypting, Final also checks the padding, which is
    // where a wrong key usually shows.
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                         reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + length, &final) != 1) {
        throw std::runtime_error(encrypt ? "AES encryption failed" : "AES decryption failed: wrong key or damaged data");
    }
    out.resize(static_cast<std::size_t>(length + final));
    return out;
}

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // Packs three bytes into 24 bits and cuts them into four 6-bit indexes: "Man" becomes "TWFu".
    // The test adds to i rather than subtracting from the unsigned size, which would wrap for
    // inputs under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
    }
    // One byte left fills two characters and two left fill three; '=' completes the group, so "M"
    // gives "TQ==".
    if (bytes.size() - i == 1) {
        unsigned n = at(i) << 16;
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        unsigned n = (at(i) << 16) | (at(i + 1) << 8);
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

// Standard Base64 with padding; anything else is refused.
std::string Base64Decode(const std::string& text) {
    if (text.size() % 4 != 0) throw std::runtime_error("invalid Base64: length is not a multiple of 4");
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned n = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int v;
            // Padding is accepted only in the last two places of the final group; an '=' elsewhere
            // ends in one of the errors below.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                v = 0;
            } else if (pad > 0) {
                throw std::runtime_error("invalid Base64: data after padding");
            } else if (c >= 'A' && c <= 'Z') {
                v = c - 'A';
            } else if (c >= 'a' && c <= 'z') {
                v = c - 'a' + 26;
            } else if (c >= '0' && c <= '9') {
                v = c - '0' + 52;
            } else if (c == '+') {
                v = 62;
            } else if (c == '/') {
                v = 63;
            } else {
                throw std::runtime_error("invalid Base64 character");
            }
            n = (n << 6) | static_cast<unsigned>(v);
        }
        // Each '=' added six zero bits, so the bytes it stands for are skipped. "TQ==" has the
        // values 19, 16, 0, 0; the top eight bits are 77, 'M', and the other two bytes are left
        // out.
        out.push_back(static_cast<char>(n >> 16));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
    }
    return out;
}

// The lead byte tells the sequence length and each following byte carries six bits: U+20AC becomes
// E2 82 AC.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
        out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
}

// A leading byte-order mark selects UTF-16 (either order) or UTF-8 and is dropped.
std::string FromEncodedBytes(const std::string& bytes) {
    // Plain char may be signed, and then a byte such as 0xEF would compare as negative.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return bytes.substr(3);
    if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        bool little = b(0) == 0xFF;
        std::string out;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned unit = little ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1));
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                unsigned low = little ? (b(i + 2) | (b(i + 3) << 8)) : ((b(i + 2) << 8) | b(i + 3));
                // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = U+1F600. The extra step of i skips the second half.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            AppendUtf8(out, unit);
        }
        return out;
    }
    return bytes;
}

}  // namespace

std::string AesOperation::EncryptString(const std::string& key, const std::string& plainText) {
    return Base64Encode(Run(true, key, plainText));
}

std::string AesOperation::DecryptString(const std::string& key, const std::string& cipherText) {
    std::string bytes = Base64Decode(cipherText);
    // Padding makes even an empty text one full block, so zero bytes can't come from
    // EncryptString.
    if (bytes.empty() || bytes.size() % 16 != 0) {
        throw std::runtime_error("cipher text is not a whole number of AES blocks");
    }
    return FromEncodedBytes(Run(false, key, bytes));
}

}  // namespace Korvane::Account
