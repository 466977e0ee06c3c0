/*
 * Wraps OpenSSL's generator, digests and comparison in functions that work on standard strings and
 * vectors, and adds a hand-written Base64url codec. A failing generator or digest throws, while
 * undecodable text yields an empty optional. The functions keep no state between calls, so they
 * can be used in any order.
 */
#include "backend/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace Korvane::Backend::Crypto {

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    // RAND_bytes takes an int and reports success only as 1. A count of zero skips it and gives an
    // empty vector.
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return out;
}

std::string RandomHex(std::size_t bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : RandomBytes(bytes)) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

namespace {

std::string Hex(const unsigned char* data, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: 0x3f becomes "3f", so the text is twice as long as the data.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

}  // namespace

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
    // The buffer fits the largest digest OpenSSL has; length says how much was filled, which is 32
    // bytes for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), digest, &length)) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return Hex(digest, length);
}

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return Hex(digest, length);
}

std::string Base64UrlEncode(const std::uint8_t* data, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        // Three bytes become four six-bit indexes: "Man" encodes as "TWFu".
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // No padding is written, so a tail of one byte gives two characters (0xff becomes "_w") and a
    // tail of two gives three.
    if (size - i == 1) {
        std::uint32_t n = data[i] << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
    } else if (size - i == 2) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // A single character left over after groups of four carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // At most six bits wait between characters. For "TQ" the values 19 and 16 make 1232 in
        // twelve bits; dropping the low four gives 77, the letter M.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // Sizes go first because CRYPTO_memcmp reads the same number of bytes from both sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Korvane::Backend::Crypto
