/*
 * Draws 16 random bytes from OpenSSL and writes them as hex with the GUID's hyphens.
 */
#include "game/account/Guid.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace Korvane::Account {

std::string NewGuidString() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("the random generator failed");
    // For example, 0xA7 becomes 0x47: the low four bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 15]);
    }
    return out;
}

}  // namespace Korvane::Account
