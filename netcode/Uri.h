#pragma once
// The URI form a client connects to: scheme://host:port/path (the text travels in discovery responses).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Korvane::Netcode {

struct Uri {
    std::string scheme;
    std::string host;
    uint16_t port = 0;
    std::string path;  // "" or starting with '/'

    std::string ToString() const;
    // Accepts scheme://host[:port][/path]; the port must be 1..65535. Anything else is nullopt.
    static std::optional<Uri> Parse(std::string_view text);
    bool operator==(const Uri&) const = default;
};

// Splits "host[:port]" (as typed by a user or given on a command line). Nullopt when malformed.
struct HostAndPort {
    std::string host;
    std::optional<uint16_t> port;
};
std::optional<HostAndPort> ParseHostAndPort(std::string_view text);

}  // namespace Korvane::Netcode
