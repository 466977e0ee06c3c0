/*
 * Translates body parts and damage types to names, and damage type names back, through tables
 * indexed by the enum's numeric value.
 */
#include <array>

#include "game/player/BodyPart.h"
#include "game/player/DamageType.h"

namespace Korvane::Tessary {

namespace {
// Order must follow the enumerators, since position is the only link: value 0 reads as Pelvis, 12
// as Head.
constexpr std::array<std::string_view, BodyPartTypeCount> bodyPartNames{
    "Pelvis",   "LeftHips",   "LeftKnee",  "LeftFoot",   "RightHips",   "RightKnee", "RightFoot",
    "LeftArm",  "LeftElbow",  "RightArm",  "RightElbow", "MiddleSpine", "Head"};
constexpr std::array<std::string_view, DamageTypeCount> damageTypeNames{
    "AKM", "HEGrenade", "Airstrike", "M4A1", "UMP", "BanalliM4", "SVD", "k98", "Eagle", "P90", "Vector", "DT10"};
}  // namespace

std::string_view ToString(BodyPartType type) {
    // A negative value would turn into a huge index, so one comparison covers both ends.
    auto i = static_cast<std::size_t>(type);
    return i < bodyPartNames.size() ? bodyPartNames[i] : std::string_view("Unknown");
}

std::string_view ToString(DamageType type) {
    auto i = static_cast<std::size_t>(type);
    return i < damageTypeNames.size() ? damageTypeNames[i] : std::string_view("Unknown");
}

std::optional<DamageType> DamageTypeFromName(std::string_view name) {
    // The match is exact and case-sensitive; "Unknown" is no entry, so it gives nullopt.
    for (std::size_t i = 0; i < damageTypeNames.size(); ++i)
        if (damageTypeNames[i] == name) return static_cast<DamageType>(i);
    return std::nullopt;
}

}  // namespace Korvane::Tessary
