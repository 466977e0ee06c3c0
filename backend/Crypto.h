#pragma once
// Small crypto helpers on OpenSSL: random identifiers, hashing, Base64url.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Korvane::Backend::Crypto {

// Cryptographically random bytes; throws when the generator fails.
std::vector<std::uint8_t> RandomBytes(std::size_t count);
// `bytes` random bytes as lowercase hexadecimal.
std::string RandomHex(std::size_t bytes);
// SHA-256 of `data` as lowercase hexadecimal.
std::string Sha256Hex(std::string_view data);
// HMAC-SHA-256 of `data` under `key` as lowercase hexadecimal.
std::string HmacSha256Hex(std::string_view key, std::string_view data);
std::string Base64UrlEncode(const std::uint8_t* data, std::size_t size);
// Decodes unpadded (or padded) Base64url; none for characters outside the alphabet.
std::optional<std::string> Base64UrlDecode(std::string_view text);
// Compares in time independent of where the texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace Korvane::Backend::Crypto
