/*
 * Checks the rules by which a claimed hit is accepted or refused, without a network or a physics
 * scene. The table gives a fresh validator one claim per case, with a hand-written wall as its
 * line-of-sight test, and expects one refusal reason or none. The rate tests instead send many
 * claims to the same validator, because it remembers earlier hits, and move the time passed in to
 * act as the clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/player/damage/HitClaimValidator.h"

using namespace Korvane::Engine;
using namespace Korvane::Tessary;

namespace {

constexpr std::int32_t AKM = 0;
constexpr std::int32_t M4A1 = 3;

// The fields are the damage type, the damage of one hit, the seconds between shots and the hits
// one shot may make.
const GunHitProfile akm{AKM, 15, 0.1f, 1};

// A wall across x in [-5, 5] at z = 10, from the ground to y = 3.
bool WallBlocks(Vector3 from, Vector3 to) {
    // The product is positive when both ends lie on the same side of the wall: from z = 0 to z = 8
    // it is -10 * -2 = 20, so the view is clear.
    if ((from.z - 10) * (to.z - 10) > 0) return false;
    // Gets this far only when both ends lie exactly at z = 10, and keeps the division below from
    // dividing by zero.
    if (from.z == to.z) return false;
    // The share of the way at which the line meets the wall's plane: 0.5 for a line from z = 0 to
    // z = 20.
    const float t = (10 - from.z) / (to.z - from.z);
    const Vector3 p = from + (to - from) * t;
    return p.x >= -5 && p.x <= 5 && p.y >= 0 && p.y <= 3;
}

struct ClaimCase {
    const char* name;
    bool alive;
    bool holdsGun;
    // The vector runs from the claimed point back to the camera, so the point is camera minus
    // vector: (0, 1.6, 0) - (0, 0.6, -8) = (0, 1, 8), one unit above the root of a target at z =
    // 8.
    HitClaim claim;
    Vector3 target;  // root of the target; the shooter's camera is at (0, 1.6, 0)
    HitRefusal expected;
};

class HitClaimTest : public testing::TestWithParam<ClaimCase> {};

}  // namespace

TEST_P(HitClaimTest, DecidesOneClaim) {
    const ClaimCase& c = GetParam();
    HitClaimValidator v;
    const HitScene scene{{0, 1.6f, 0}, c.target};
    // The streamed text is evaluated only on failure, so in a passing case the second Validate
    // does not touch the counters read below.
    EXPECT_EQ(v.Validate(c.alive, c.holdsGun ? &akm : nullptr, c.claim, scene, 10.f, WallBlocks), c.expected)
        << ToString(v.Validate(c.alive, c.holdsGun ? &akm : nullptr, c.claim, scene, 20.f, WallBlocks));
    EXPECT_EQ(v.refusedCount() > 0, c.expected != HitRefusal::None);
    if (c.expected != HitRefusal::None) {
        EXPECT_GE(v.refusedCount(c.expected), 1u);
    }
}

// Claims with several faults pin down the order of the checks: deadShooter also points far past
// its target, yet the shooter's state decides. For edgeOfCover the point is (4.5, 1, 20) and the
// line crosses the wall at x = 2.25, y = 1.3, so it is blocked; besideTheWall crosses at x = 8 and
// is clear. pointAboveACoveredTarget and aboveTheWall claim the same visible point (0, 5, 20),
// which fits only the target standing at y = 4.
INSTANTIATE_TEST_SUITE_P(
    Table, HitClaimTest,
    testing::Values(
        ClaimCase{"plainHit", true, true, {15, AKM, {0, 0.6f, -8}}, {0, 0, 8}, HitRefusal::None},
        ClaimCase{"besideTheWall", true, true, {15, AKM, {-16, 0.6f, -20}}, {16, 0, 20}, HitRefusal::None},
        // The target's body is behind the wall; only a point far above it could be seen.
        ClaimCase{"pointAboveACoveredTarget", true, true, {15, AKM, {0, -3.4f, -20}}, {0, 0, 20}, HitRefusal::OffTarget},
        ClaimCase{"pointBesideTheTarget", true, true, {15, AKM, {-6, 0.6f, -20}}, {0, 0, 20}, HitRefusal::OffTarget},
        // Beside the wall's end the target may still be seen, but not the claimed point on it.
        ClaimCase{"edgeOfCover", true, true, {15, AKM, {-4.5f, 0.6f, -20}}, {6, 0, 20}, HitRefusal::LineOfSightBlocked},
        ClaimCase{"aboveTheWall", true, true, {15, AKM, {0, -3.4f, -20}}, {0, 4, 20}, HitRefusal::None},
        ClaimCase{"deadShooter", false, true, {15, AKM, {0, 0, -20}}, {0, 0, 5}, HitRefusal::ShooterDead},
        ClaimCase{"nothingHeld", true, false, {15, AKM, {0, 0, -20}}, {0, 0, 5}, HitRefusal::NoGunHeld},
        ClaimCase{"otherGun", true, true, {15, M4A1, {0, 0, -5}}, {0, 0, 5}, HitRefusal::DamageTypeMismatch},
        ClaimCase{"forgedDamage", true, true, {10000, AKM, {0, 0, -5}}, {0, 0, 5}, HitRefusal::DamageAboveGun},
        ClaimCase{"healingClaim", true, true, {-15, AKM, {0, 0, -5}}, {0, 0, 5}, HitRefusal::DamageMismatch},
        ClaimCase{"notANumber", true, true, {std::nanf(""), AKM, {0, 0, -5}}, {0, 0, 5}, HitRefusal::MalformedClaim},
        ClaimCase{"farAway", true, true, {15, AKM, {0, 0, -500}}, {0, 0, 500}, HitRefusal::OutOfRange},
        ClaimCase{"closeTargetFarClaim", true, true, {15, AKM, {0, 0, -500}}, {0, 0, 5}, HitRefusal::OutOfRange},
        ClaimCase{"throughTheWall", true, true, {15, AKM, {0, 0.6f, -20}}, {0, 0, 20}, HitRefusal::LineOfSightBlocked}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(HitClaimRate, ABurstFasterThanTheIntervalIsRefusedBeyondTheJitterAllowance) {
    HitClaimValidator v;
    const HitScene scene{{0, 1.6f, 0}, {0, 0, 5}};
    const HitClaim claim{15, AKM, {0, 0.6f, -5}};
    int accepted = 0;
    // With no line-of-sight function the sight check does not refuse. The time stays at 1, so what
    // passes is purely the allowance: 2 of 10.
    for (int i = 0; i < 10; ++i) accepted += v.Validate(true, &akm, claim, scene, 1.f, nullptr) == HitRefusal::None;
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(v.refusedCount(HitRefusal::FasterThanFireInterval), 8u);

    // Firing at the interval (and a little early, as jitter does) is never refused.
    HitClaimValidator steady;
    float t = 0;
    for (int i = 0; i < 200; ++i) {
        // Steps of 0.11 and 0.09 average the interval of 0.1, so the shots that come early must
        // not add up to a refusal.
        t += (i % 2) ? 0.09f : 0.11f;
        EXPECT_EQ(steady.Validate(true, &akm, claim, scene, t, nullptr), HitRefusal::None) << i;
    }
    // Twice the rate of fire is caught within a few shots.
    HitClaimValidator fast;
    t = 0;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        t += 0.05f;
        refused += fast.Validate(true, &akm, claim, scene, t, nullptr) != HitRefusal::None;
    }
    // Twenty shots 0.05 apart span about one second, which has room for about ten at this gun's
    // interval. The bound leaves some slack for the allowance.
    EXPECT_GE(refused, 6);
}

TEST(HitClaimRate, EveryPelletOfAShotCountsAsAFractionOfIt) {
    const GunHitProfile shotgun{11, 12, 0.8f, 8};
    HitClaimValidator v;
    const HitScene scene{{0, 1.6f, 0}, {0, 0, 5}};
    const HitClaim pellet{12, 11, {0, 0.6f, -5}};
    int accepted = 0;
    for (int i = 0; i < 8; ++i) accepted += v.Validate(true, &shotgun, pellet, scene, 2.f, nullptr) == HitRefusal::None;
    EXPECT_EQ(accepted, 8);
    // One full interval of 0.8 later, a second shot of eight pellets passes as a whole.
    for (int i = 0; i < 8; ++i) accepted += v.Validate(true, &shotgun, pellet, scene, 2.8f, nullptr) == HitRefusal::None;
    EXPECT_EQ(accepted, 16);
    for (int i = 0; i < 24; ++i) accepted += v.Validate(true, &shotgun, pellet, scene, 2.8f, nullptr) == HitRefusal::None;
    // The last 24 pellets are three more shots at the same moment. Had they all passed, the sum
    // would be 16 + 24 = 40.
    EXPECT_LT(accepted, 40);
}
