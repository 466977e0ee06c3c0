#pragma once
// The small enumerations of guns and the shot constants shared by the gun, the shotgun and the server's
// hit checks.
#include <cstdint>

namespace Korvane::Tessary {

enum class ReloadType : int { ReplaceMag = 0, InsertOneByOne = 1 };

enum class FireType : int { continues = 0, boltAction = 1 };

// Third-person character animation a gun asks the other peers to play (relayed as one byte).
enum class characterAnimTrigType : std::uint8_t { Reload = 0, PullOut = 1 };

// Forward length of the local shot vector; the spread is (100 - accuracy) units across at this distance.
inline constexpr float AccuracyReferencing = 620.f;
// Length of every shot ray, in world units.
inline constexpr float ShotRayLength = 100.f;

}  // namespace Korvane::Tessary
