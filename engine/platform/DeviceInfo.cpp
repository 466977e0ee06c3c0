/*
 * Gathers a machine's identity, model and system name, picks the per-user data folder, and hands
 * web links to the desktop. Each source of information that yields an empty string makes the code
 * move on to the next one, so missing files need no error handling of their own. When the system
 * has no machine id, Detect depends on UserDataFolder to keep a generated one between runs.
 * Whichever id is found is hashed before it is handed out.
 */
#include "engine/platform/DeviceInfo.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/utsname.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/Log.h"

namespace Korvane::Engine {

namespace {

// A file that cannot be opened gives an empty string, the same as an empty first line; callers
// test for that.
std::string ReadFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Two digits per byte, high half first: 0x3F becomes "3f".
std::string Hex(const unsigned char* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// A stable identifier that does not reveal the machine id itself.
std::string HashIdentifier(const std::string& source) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string salted = "korvane-device:" + source;
    EVP_Digest(salted.data(), salted.size(), digest, &size, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes; the first 20 are kept, so the identifier is 40 digits long. Changing
    // this length or the prefix would give every device a new identifier.
    return Hex(digest, 20);
}

}  // namespace

std::filesystem::path UserDataFolder() {
    std::filesystem::path folder;
    // A variable that is set but empty counts as unset. This one is used as it stands, without a
    // "korvane" subfolder.
    if (const char* env = std::getenv("KORVANE_DATA_DIR"); env && *env) {
        folder = env;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        folder = std::filesystem::path(xdg) / "korvane";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::filesystem::path(home) / ".local" / "share" / "korvane";
    } else {
        folder = std::filesystem::temp_directory_path() / "korvane";
    }
    // With an error code the call does not throw, so the path is returned even when the folder
    // could not be created.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

DeviceInfo DeviceInfo::Detect() {
    DeviceInfo info;
    std::string machine = ReadFirstLine("/etc/machine-id");
    if (machine.empty()) machine = ReadFirstLine("/var/lib/dbus/machine-id");
    if (machine.empty()) {
        // No machine id: keep a random one of our own in the data folder.
        auto file = UserDataFolder() / "device-id";
        machine = ReadFirstLine(file);
        if (machine.empty()) {
            unsigned char bytes[16];
            RAND_bytes(bytes, sizeof bytes);
            machine = Hex(bytes, sizeof bytes);
            std::ofstream(file) << machine << "\n";
        }
    }
    info.deviceUniqueIdentifier = HashIdentifier(machine);

    std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    info.deviceModel = product.empty() ? "PC" : product;

    struct utsname names {};
    if (uname(&names) == 0) {
        info.operatingSystem = std::string(names.sysname) + " " + names.release;
    } else {
        info.operatingSystem = SDL_GetPlatform();
    }
    return info;
}

bool OpenURL(const std::string& url) {
    bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    // The length 5 is spelt out because the set starts with a NUL, which would otherwise end the
    // literal at once. A NUL inside the address would cut it short at c_str() below.
    bool clean = url.find_first_of(std::string("\0\n\r\t ", 5)) == std::string::npos;
    if (!web || !clean) {
        Log::Warning("OpenURL refused an address that is not a plain http(s) link.");
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        Log::Error(std::string("OpenURL failed: ") + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace Korvane::Engine
