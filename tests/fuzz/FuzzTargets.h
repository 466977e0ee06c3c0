#pragma once
// The entry points of the fuzz targets: each feeds one input through a real reader. The libFuzzer builds
// and the corpus test call the same functions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Korvane::Fuzz {

// One packet from a remote client to a host that runs the game's network manager and authenticator.
void PacketToServer(const uint8_t* data, size_t size);
// One packet from the server to a client of the game, right after it connected.
void PacketToClient(const uint8_t* data, size_t size);
// One LAN discovery datagram body, read as a request and as a response.
void DiscoveryMessage(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    void (*run)(const uint8_t*, size_t);
};
const std::vector<Target>& Targets();

}  // namespace Korvane::Fuzz
