#pragma once
#include <optional>
#include <string>

namespace Korvane {

class IPManager {
public:
    // The first IPv4 address this device's host name resolves to; nullopt (and a log line) when none.
    static std::optional<std::string> GetLocalIPAddress();
};

}  // namespace Korvane
