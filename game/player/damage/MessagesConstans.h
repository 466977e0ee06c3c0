#pragma once
// Names of the engine messages the game's weapons send to scene objects.
#include <string_view>

namespace Korvane::Tessary {

struct MessagesConstans {
    // Sent with the damage as a float to a "DamageAble" body part that has no networked root (a target).
    static constexpr std::string_view OnDamage = "OnDamage";
};

}  // namespace Korvane::Tessary
