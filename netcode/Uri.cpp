/*
 * Turns address text into scheme, host, port and path, and back again. Uri::Parse cuts off the
 * scheme and the path and hands what lies between to ParseHostAndPort, which checks the two halves
 * with the helpers above it. A refusal at either stage comes back as nullopt, so a caller never
 * sees a half-filled result.
 */
#include "netcode/Uri.h"

#include <charconv>

namespace Korvane::Netcode {
namespace {

std::optional<uint16_t> ParsePort(std::string_view text) {
    // Five digits cannot overflow unsigned. The whole text must then be consumed: "80x" stops at
    // the x and is refused, as are "0" and "65536".
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool ValidHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string Uri::ToString() const {
    std::string text = scheme + "://" + host;
    if (port != 0) text += ":" + std::to_string(port);
    return text + path;
}

std::optional<Uri> Uri::Parse(std::string_view text) {
    auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    Uri uri;
    uri.scheme = std::string(text.substr(0, sep));
    for (char c : uri.scheme) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return std::nullopt;
    }
    std::string_view rest = text.substr(sep + 3);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) uri.path = std::string(rest.substr(slash));
    auto parsed = ParseHostAndPort(authority);
    if (!parsed) return std::nullopt;
    uri.host = parsed->host;
    // A missing port is stored as 0, which ToString leaves out again.
    uri.port = parsed->port.value_or(0);
    return uri;
}

std::optional<HostAndPort> ParseHostAndPort(std::string_view text) {
    HostAndPort result;
    // Splits at the last colon, so "a:b:80" leaves the host "a:b", which ValidHost refuses.
    // "host:" fails too, on its empty port.
    auto colon = text.rfind(':');
    std::string_view host = text;
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        result.port = ParsePort(text.substr(colon + 1));
        if (!result.port) return std::nullopt;
    }
    if (!ValidHost(host)) return std::nullopt;
    result.host = std::string(host);
    return result;
}

}  // namespace Korvane::Netcode
