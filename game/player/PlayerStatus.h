#pragma once
#include <cstdint>

namespace Korvane::Tessary {

// A 32-bit signed integer on the wire.
enum class PlayerStatus : std::int32_t {
    Live = 0,
    Death = 1,
};

}  // namespace Korvane::Tessary
