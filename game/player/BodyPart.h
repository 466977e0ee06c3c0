#pragma once
// The parts of a character's body that a hit can land on, and the component that names the part on each
// hit collider (those colliders are tagged "DamageAble").
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/Component.h"

namespace Korvane::Tessary {

// One unsigned byte on the wire.
enum class BodyPartType : std::uint8_t {
    Pelvis = 0,
    LeftHips = 1,
    LeftKnee = 2,
    LeftFoot = 3,
    RightHips = 4,
    RightKnee = 5,
    RightFoot = 6,
    LeftArm = 7,
    LeftElbow = 8,
    RightArm = 9,
    RightElbow = 10,
    MiddleSpine = 11,
    Head = 12,
};

inline constexpr int BodyPartTypeCount = 13;

// The part for a byte read from the network, or none when it names no part.
inline std::optional<BodyPartType> BodyPartTypeFromByte(std::uint8_t value) {
    if (value >= BodyPartTypeCount) return std::nullopt;
    return static_cast<BodyPartType>(value);
}

std::string_view ToString(BodyPartType type);

class BodyPart : public Engine::Component {
public:
    BodyPart() = default;
    explicit BodyPart(BodyPartType type) : bodyPartType(type) {}

    BodyPartType bodyPartType = BodyPartType::Pelvis;
};

}  // namespace Korvane::Tessary
