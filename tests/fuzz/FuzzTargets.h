#pragma once
// The entry points of the fuzz targets: each feeds one input through a real reader. The libFuzzer builds
// and the corpus test call the same functions.
//
// The two packet targets read an input as a sequence of packets, each delivered a frame after the one
// before, so state a packet leaves behind (a spawn, a scene change, a half-done handshake) meets the next:
//   byte flags (bit 0: join properly first — authenticate and get a player — so the handlers behind
//               authentication are reached)
//   then, repeated: uint16 length (little-endian) | byte channel (bit 0: unreliable) | length bytes
// A record cut short takes whatever bytes remain; at most MaxPackets records are read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Korvane::Fuzz {

inline constexpr size_t MaxPackets = 64;

// Packets from a remote client to a host that runs the game's network manager and authenticator.
void PacketToServer(const uint8_t* data, size_t size);
// Packets from the server to a client of the game, from right after it connected.
void PacketToClient(const uint8_t* data, size_t size);
// One LAN discovery datagram body, read as a request and as a response.
void DiscoveryMessage(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    void (*run)(const uint8_t*, size_t);
};
const std::vector<Target>& Targets();

}  // namespace Korvane::Fuzz
