#pragma once
// Text ↔ Base64(AES-CBC-PKCS7(key, zero IV, UTF-8 text)): the stored form of the local inventory cache.
// The key text's UTF-8 bytes are the AES key (16, 24 or 32 bytes). Both operations throw
// std::runtime_error on a bad key, bad Base64, a cipher text that is not whole blocks or bad padding.
#include <string>

namespace Korvane::Account {

class AesOperation {
public:
    static std::string EncryptString(const std::string& key, const std::string& plainText);
    static std::string DecryptString(const std::string& key, const std::string& cipherText);
};

}  // namespace Korvane::Account
