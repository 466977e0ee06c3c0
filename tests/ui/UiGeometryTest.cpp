/*
 * Checks the rectangle and anchor arithmetic, the triangle lists BuildImageGeometry produces for
 * plain, filled and ring images, and the point-in-quad test. Meshes are judged by their summed
 * area and, for the fill cases, by their bounding box, so the builder may triangulate differently
 * as long as it covers the same region. The fill cases are rows of a table: Fill packs the
 * parameters, UiFill builds each one in a unit rect, and Area and BoundsOf reduce the result to
 * numbers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "engine/ui/UiGeometry.h"

using namespace Korvane::Engine;
using namespace Korvane::Engine::Ui;

namespace {
// Sums half the absolute cross product of each three vertices, so winding does not matter.
// Overlapping triangles count twice, which makes an overlap show up as too much area.
float Area(const std::vector<UiVertex>& v) {
    float a = 0;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        Vector2 p = v[i].pos, q = v[i + 1].pos, r = v[i + 2].pos;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)) * 0.5f;
    }
    return a;
}
// Starts inside out so that the first vertex replaces all four limits; an empty mesh leaves it
// that way. The field order matters because the fill table writes it as {minX, maxX, minY, maxY}.
struct Bounds {
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
};
Bounds BoundsOf(const std::vector<UiVertex>& v) {
    Bounds b;
    for (const UiVertex& x : v) {
        b.minX = std::min(b.minX, x.pos.x);
        b.maxX = std::max(b.maxX, x.pos.x);
        b.minY = std::min(b.minY, x.pos.y);
        b.maxY = std::max(b.maxY, x.pos.y);
    }
    return b;
}
}  // namespace

TEST(UiLayout, AnchorsPivotAndSize) {
    Rect parent = LocalRect({1920, 1080}, {0.5f, 0.5f});
    EXPECT_EQ(parent, (Rect{-960, -540, 1920, 1080}));
    // Anchored to the top-right corner: the reference is that corner whatever the pivot.
    EXPECT_EQ(AnchorReference(parent, {1, 1}, {1, 1}, {0, 0}), (Vector2{960, 540}));
    // Stretched horizontally: the pivot picks the point between the anchors.
    EXPECT_EQ(AnchorReference(parent, {0, 0}, {1, 0}, {0.25f, 0}), (Vector2{-480, -540}));
    // The size is the span between the anchors plus the delta: 1920 * 1 - 40 = 1880 wide, and 1080
    // * 0 + 100 = 100 high.
    EXPECT_EQ(RectSize({1920, 1080}, {0, 0}, {1, 0}, {-40, 100}), (Vector2{1880, 100}));
    EXPECT_EQ(LocalRect({200, 100}, {1, 0}), (Rect{-200, 0, 200, 100}));
}

TEST(UiGeometry, PlainRectangleCoversTheRect) {
    std::vector<UiVertex> v;
    BuildImageGeometry({10, 20, 200, 100}, {}, v);
    EXPECT_FLOAT_EQ(Area(v), 20000);
    for (const UiVertex& x : v) {
        EXPECT_GE(x.uv.x, 0);
        EXPECT_LE(x.uv.x, 1);
    }
}

// The table fills this by position, so the fields must keep their order. The name serves both as
// failure text and as the source of the test's name.
struct FillCase {
    const char* name;
    ImageShapeParams params;
    // A share of the whole rect, not of the shape: half an ellipse is pi/8, about 0.393, of its
    // unit rect.
    float areaFraction;
    Bounds bounds;  // in the unit rect [0,1]²
};

class UiFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(UiFill, CoversTheExpectedPart) {
    const FillCase& c = GetParam();
    std::vector<UiVertex> v;
    BuildImageGeometry({0, 0, 1, 1}, c.params, v);
    EXPECT_NEAR(Area(v), c.areaFraction, 2e-3f) << c.name;
    Bounds b = BoundsOf(v);
    EXPECT_NEAR(b.minX, c.bounds.minX, 1e-4f) << c.name;
    EXPECT_NEAR(b.maxX, c.bounds.maxX, 1e-4f) << c.name;
    EXPECT_NEAR(b.minY, c.bounds.minY, 1e-4f) << c.name;
    EXPECT_NEAR(b.maxY, c.bounds.maxY, 1e-4f) << c.name;
}

// The meaning of origin depends on the method: 0 is left and 1 right for horizontal, 0 is bottom
// for vertical, and radial uses 0 bottom, 1 right, 2 top.
ImageShapeParams Fill(FillMethod m, int origin, float amount, bool clockwise = true, ImageShape s = ImageShape::Rectangle) {
    ImageShapeParams p;
    p.shape = s;
    p.filled = true;
    p.fillMethod = m;
    p.fillOrigin = origin;
    p.fillAmount = amount;
    p.fillClockwise = clockwise;
    return p;
}

// Area and bounds are both needed: a quarter clockwise from the top and an eighth anticlockwise
// from the right share the bounds {0.5, 1, 0.5, 1}, and only 0.25 against 0.125 tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiFill,
    ::testing::Values(
        FillCase{"horizontal from left", Fill(FillMethod::Horizontal, 0, 0.3f), 0.3f, {0, 0.3f, 0, 1}},
        FillCase{"horizontal from right", Fill(FillMethod::Horizontal, 1, 0.3f), 0.3f, {0.7f, 1, 0, 1}},
        FillCase{"vertical from bottom", Fill(FillMethod::Vertical, 0, 0.6f), 0.6f, {0, 1, 0, 0.6f}},
        // Clockwise from the bottom sweeps through the left side first.
        FillCase{"radial half clockwise", Fill(FillMethod::Radial360, 0, 0.5f), 0.5f, {0, 0.5f, 0, 1}},
        FillCase{"radial half anticlockwise", Fill(FillMethod::Radial360, 0, 0.5f, false), 0.5f, {0.5f, 1, 0, 1}},
        FillCase{"radial quarter from top", Fill(FillMethod::Radial360, 2, 0.25f), 0.25f, {0.5f, 1, 0.5f, 1}},
        FillCase{"radial eighth from right", Fill(FillMethod::Radial360, 1, 0.125f, false), 0.125f, {0.5f, 1, 0.5f, 1}},
        FillCase{"radial full", Fill(FillMethod::Radial360, 0, 1), 1, {0, 1, 0, 1}},
        FillCase{"ellipse half", Fill(FillMethod::Radial360, 0, 0.5f, true, ImageShape::Ellipse), 0.3921f, {0, 0.5f, 0, 1}},
        FillCase{"horizontal ellipse", Fill(FillMethod::Horizontal, 0, 0.5f, true, ImageShape::Ellipse), 0.3921f, {0, 0.5f, 0, 1}}),
    [](const ::testing::TestParamInfo<FillCase>& p) {
        // GoogleTest does not accept spaces in test names, so "radial full" becomes "radial_full".
        // Names must still differ after the replacement.
        std::string n = p.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(UiGeometry, EmptyFillDrawsNothingAndRingLeavesItsHole) {
    std::vector<UiVertex> v;
    BuildImageGeometry({0, 0, 100, 100}, Fill(FillMethod::Radial360, 0, 0), v);
    EXPECT_TRUE(v.empty());
    ImageShapeParams ring;
    ring.shape = ImageShape::Ring;
    ring.ringThickness = 10;
    BuildImageGeometry({0, 0, 100, 100}, ring, v);
    // The thickness goes inward from the radius of 50, leaving a hole of radius 40: pi * 900,
    // about 2827.
    float expected = Mathf::PI * (50 * 50 - 40 * 40);
    EXPECT_NEAR(Area(v), expected, expected * 0.01f);
    // Emptied so that the whole ring cannot be counted along with the quarter.
    v.clear();
    ring.filled = true;
    ring.fillMethod = FillMethod::Radial360;
    ring.fillAmount = 0.25f;
    BuildImageGeometry({0, 0, 100, 100}, ring, v);
    EXPECT_NEAR(Area(v), expected / 4, expected * 0.01f);
}

TEST(UiGeometry, QuadContainment) {
    Vector2 a{0, 0}, b{10, 0}, c{10, 10}, d{0, 10};
    EXPECT_TRUE(QuadContains(a, b, c, d, {5, 5}));
    // The same corners in the opposite winding must give the same answer.
    EXPECT_TRUE(QuadContains(d, c, b, a, {5, 5}));
    EXPECT_FALSE(QuadContains(a, b, c, d, {11, 5}));
    // A quad rotated by 45°.
    EXPECT_TRUE(QuadContains({0, -7}, {7, 0}, {0, 7}, {-7, 0}, {0, 6}));
    // The diamond holds points with |x| + |y| up to 7. Here the sum is 12, though the point lies
    // inside the diamond's bounding box.
    EXPECT_FALSE(QuadContains({0, -7}, {7, 0}, {0, 7}, {-7, 0}, {6, 6}));
}
