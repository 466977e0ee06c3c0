/*
 * Checks a raycast that skips a given set of colliders, as a shot must skip the shooter's own
 * body. Each test starts with the thin plate from SetUp in front of the origin, adds targets
 * behind or inside it, and casts along +z. Together they fix the rules: distances count from the
 * original origin, the range covers the whole path, and skipping a collider must not hide one that
 * overlaps it.
 */
#include "game/weapons/RaycastUtilities.h"
#include "tests/physics/PhysicsFixture.h"

namespace Korvane::Engine::Testing {
namespace {

using Korvane::Utilities::RaycastUtilities;
using RaycastUtilitiesTest = PhysicsFixture;

// The shooter's own body 3 units ahead (a thin plate whose near face is at z = 3), a target behind it.
class ShooterLevel : public RaycastUtilitiesTest {
protected:
    // Runs before each test, once the fixture's constructor has made its peer current, so the
    // plate is created in that test's own world.
    void SetUp() override {
        own = Box("Own", {0, 0, 3.05f}, {1, 1, 0.1f})->GetComponent<Collider>();
    }
    Collider* own = nullptr;
};

TEST_F(ShooterLevel, ContinuesPastAnIgnoredColliderWithTheRangeReduced) {
    SceneObject* target = Box("Target", {0, 0, 10.5f}, {1, 1, 1});
    Collider* ignored[] = {own};
    RaycastHit hit;
    ASSERT_TRUE(RaycastUtilities::RayCast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Everything, ignored));
    EXPECT_EQ(hit.transform, &target->transform());
    // The full distance from the origin to the face at z = 10, not the remainder measured from the
    // plate.
    EXPECT_NEAR(hit.distance, 10, 1e-3);
    EXPECT_NEAR(hit.point.z, 10, 1e-3);
}

// An enemy pressed into the shooter's own body (its near face inside the plate) is still hit, at its face.
TEST_F(ShooterLevel, HitsAColliderThatOverlapsAnIgnoredOne) {
    // The target's face is at 3.005, inside the plate that spans 3 to 3.1. Continuing from the
    // plate's far side would start the ray within the target, and rays ignore shapes they start
    // in.
    SceneObject* target = Box("Target", {0, 0, 3.505f}, {1, 1, 1});
    Collider* ignored[] = {own};
    RaycastHit hit;
    ASSERT_TRUE(RaycastUtilities::RayCast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Everything, ignored));
    EXPECT_EQ(hit.transform, &target->transform());
    EXPECT_NEAR(hit.point.z, 3.005f, 1e-3);
}

TEST_F(ShooterLevel, NeverReachesBeyondTheRange) {
    struct Case {
        float targetFace;
        bool hits;
    };
    // The path through the ignored plate ends at 100.
    const Case cases[] = {{99.9f, true}, {100.05f, false}};
    for (const Case& c : cases) {
        SceneObject* target = Box("Target", {0, 0, c.targetFace + 0.5f}, {1, 1, 1});
        Collider* ignored[] = {own};
        RaycastHit hit;
        EXPECT_EQ(RaycastUtilities::RayCast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Everything, ignored), c.hits)
            << c.targetFace;
        // Clears the path for the next case, whose target stands further back.
        target->SetActive(false);
    }
}

TEST_F(ShooterLevel, WithoutIgnoringItStopsAtTheFirstCollider) {
    Box("Target", {0, 0, 10.5f}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(RaycastUtilities::RayCast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Everything,
                                          std::span<Collider* const>{}));
    EXPECT_EQ(hit.collider, own);
    EXPECT_NEAR(hit.distance, 3, 1e-3);
}

TEST_F(ShooterLevel, PassesThroughSeveralIgnoredCollidersAndHonoursTheMask) {
    Collider* second = Box("OwnArm", {0, 0, 5}, {1, 1, 1})->GetComponent<Collider>();
    Box("Glass", {0, 0, 8}, {1, 1, 0.1f}, 9);
    SceneObject* wall = Box("Wall", {0, 0, 20}, {4, 4, 1});
    std::unordered_set<Collider*> ignored{own, second};
    RaycastHit hit;
    // The mask removes the glass on layer 9 and the set removes both body parts, which leaves the
    // wall.
    ASSERT_TRUE(RaycastUtilities::RayCast({0, 0, 0}, {0, 0, 1}, hit, 100, ~LayerMask::Of(9), ignored));
    EXPECT_EQ(hit.transform, &wall->transform());
    // The range of 6 ends behind the second ignored box, at 5.5, but before the glass at 7.95, so
    // nothing is left to hit.
    EXPECT_FALSE(RaycastUtilities::RayCast({0, 0, 0}, {0, 0, 1}, hit, 6, LayerMask::Everything, ignored));
}

TEST_F(ShooterLevel, AZeroDirectionHitsNothing) {
    Collider* ignored[] = {own};
    RaycastHit hit;
    EXPECT_FALSE(RaycastUtilities::RayCast({0, 0, 0}, {0, 0, 0}, hit, 100, LayerMask::Everything, ignored));
}

}  // namespace
}  // namespace Korvane::Engine::Testing
