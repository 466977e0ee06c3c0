#pragma once
// The weapon kinds a hit can come from; each weapon carries its own as a setting.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Korvane::Tessary {

// A 32-bit signed integer on the wire.
enum class DamageType : std::int32_t {
    AKM = 0,
    HEGrenade = 1,
    Airstrike = 2,
    M4A1 = 3,
    UMP = 4,
    BanalliM4 = 5,
    SVD = 6,
    k98 = 7,
    Eagle = 8,
    P90 = 9,
    Vector = 10,
    DT10 = 11,
};

inline constexpr int DamageTypeCount = 12;

// The type for an integer read from the network or a data file, or none when it names no type.
inline std::optional<DamageType> DamageTypeFromInt(std::int32_t value) {
    if (value < 0 || value >= DamageTypeCount) return std::nullopt;
    return static_cast<DamageType>(value);
}

// The member's name ("AKM", "HEGrenade", ...).
std::string_view ToString(DamageType type);
// The type whose member name is `name`, or none.
std::optional<DamageType> DamageTypeFromName(std::string_view name);

}  // namespace Korvane::Tessary
