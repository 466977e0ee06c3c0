#pragma once
// Tags the game's systems look for on scene objects.
#include <string_view>

namespace Korvane::Tessary {

struct TagsConstants {
    // The player object's own collider; explosion overlap tests look for it.
    static constexpr std::string_view Player = "Player";
    // Colliders that weapons can damage.
    static constexpr std::string_view DamageAble = "DamageAble";
    static constexpr std::string_view Zombie = "Zombie";
};

}  // namespace Korvane::Tessary
