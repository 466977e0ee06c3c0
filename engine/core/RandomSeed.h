#pragma once
// Seeds for the game's random sources, so that a peer set up with a fixed seed (tests, benchmarks) plays
// the same on every run.
#include <cstdint>

namespace Korvane::Engine {

// The current peer's Peer::NewRandomSeed(); a seed from the device when no peer is current.
std::uint32_t NewRandomSeed();

}  // namespace Korvane::Engine
