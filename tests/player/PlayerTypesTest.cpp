/*
 * Checks that the numbers and names used for body parts and damage types turn back into the right
 * enum values, and that unknown ones give an empty optional.
 */
#include <gtest/gtest.h>

#include "game/player/BodyPart.h"
#include "game/player/DamageType.h"

namespace Korvane::Tessary {
namespace {

TEST(PlayerTypes, WireValuesRoundTripAndRejectUnknown) {
    EXPECT_EQ(sizeof(BodyPartType), 1u);
    EXPECT_EQ(BodyPartTypeFromByte(12), BodyPartType::Head);
    EXPECT_EQ(BodyPartTypeFromByte(13), std::nullopt);
    EXPECT_EQ(DamageTypeFromInt(11), DamageType::DT10);
    // -1 and 12 are the nearest values outside the valid range of 0 to 11.
    EXPECT_EQ(DamageTypeFromInt(-1), std::nullopt);
    EXPECT_EQ(DamageTypeFromInt(12), std::nullopt);
    for (int i = 0; i < DamageTypeCount; ++i) {
        auto type = static_cast<DamageType>(i);
        EXPECT_EQ(DamageTypeFromName(ToString(type)), type);
    }
    EXPECT_EQ(DamageTypeFromName("akm"), std::nullopt);
}

}  // namespace
}  // namespace Korvane::Tessary
