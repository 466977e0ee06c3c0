/*
 * Checks the geometry that the mesh builders produce: winding, normals, attribute counts and
 * bounds. Winding is tested through the cross product of two triangle edges, which must point out
 * of the shape and agree with the stored normals. The primitives are centred on the origin, which
 * allows one test to serve them all; the merge test repeats the idea around each part's own
 * centre. The last test covers meshes filled in by hand, which need MarkModified() to complete
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/render/Mesh.h"

using namespace Korvane::Engine;

namespace {

struct PrimitiveCase {
    std::string name;
    std::function<Mesh()> build;
    // Half sizes, as bounds store them: a box of {2, 1, 4} has extents {1, 0.5, 2}.
    Vector3 expectedExtents;
};

class Primitives : public testing::TestWithParam<PrimitiveCase> {};

// Every triangle of a closed convex primitive runs clockwise seen from outside: its geometric normal
// Cross(b - a, c - a) points away from the centre and agrees with the vertex normals.
TEST_P(Primitives, FacesPointOutwardsAndBoundsFit) {
    const Mesh m = GetParam().build();
    ASSERT_GT(m.triangleCount(), 0);
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    ASSERT_EQ(m.colors.size(), m.vertices.size());
    for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
        ASSERT_LT(m.triangles[t + 2], m.vertices.size());
        const Vector3 a = m.vertices[m.triangles[t]], b = m.vertices[m.triangles[t + 1]],
                      c = m.vertices[m.triangles[t + 2]];
        const Vector3 face = Vector3::Cross(b - a, c - a);
        // Two corners that coincide give a cross product of zero, which has no direction and would
        // fail the strict comparisons below.
        if (face.sqrMagnitude() < 1e-12f) continue;  // degenerate slivers at the poles
        const Vector3 centroid = (a + b + c) / 3.f;
        // For a convex shape around the origin, the centroid of a face is itself an outward
        // direction, so a positive dot product means that the face looks outwards.
        EXPECT_GT(Vector3::Dot(face, centroid), 0) << GetParam().name << " triangle " << t / 3;
        EXPECT_GT(Vector3::Dot(face, m.normals[m.triangles[t]]), 0) << GetParam().name << " triangle " << t / 3;
    }
    for (const Vector3& n : m.normals) EXPECT_NEAR(n.magnitude(), 1.f, 1e-4f);
    const Vector3 e = m.bounds().extents, want = GetParam().expectedExtents;
    EXPECT_NEAR(e.x, want.x, 1e-3f);
    EXPECT_NEAR(e.y, want.y, 1e-3f);
    EXPECT_NEAR(e.z, want.z, 1e-3f);
    EXPECT_NEAR(m.bounds().center.magnitude(), 0, 1e-4f);
}

// The capsule's height of 2 includes its caps: its Y extent is 2 / 2 = 1, not 1.5. The round
// shapes have 16 or 12 sides, multiples of four, so corners can lie on both the X and Z axes and
// reach the full radius. With ten sides one of those extents would fall short by more than the
// tolerance of 1e-3.
INSTANTIATE_TEST_SUITE_P(
    All, Primitives,
    testing::Values(PrimitiveCase{"box", [] { return MeshBuilder::Box({2, 1, 4}); }, {1, 0.5f, 2}},
                    PrimitiveCase{"sphere", [] { return MeshBuilder::Sphere(0.5f, 16, 8); }, {0.5f, 0.5f, 0.5f}},
                    PrimitiveCase{"capsule", [] { return MeshBuilder::Capsule(0.5f, 2, 16); }, {0.5f, 1, 0.5f}},
                    PrimitiveCase{"cylinder", [] { return MeshBuilder::Cylinder(0.25f, 3, 12); }, {0.25f, 1.5f, 0.25f}}),
    [](const auto& p) { return p.param.name; });

TEST(MeshBuilder, PlaneFacesUp) {
    const Mesh m = MeshBuilder::Plane({4, 2});
    ASSERT_EQ(m.triangleCount(), 2);
    for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
        const Vector3 a = m.vertices[m.triangles[t]], b = m.vertices[m.triangles[t + 1]],
                      c = m.vertices[m.triangles[t + 2]];
        // A plane encloses nothing, so the winding is checked against +Y instead of a centre.
        EXPECT_GT(Vector3::Cross(b - a, c - a).y, 0);
    }
    EXPECT_NEAR(m.bounds().extents.x, 2, 1e-5f);
    EXPECT_NEAR(m.bounds().extents.z, 1, 1e-5f);
}

TEST(MeshBuilder, MergePlacesTintsAndKeepsWinding) {
    const Mesh box = MeshBuilder::Box();
    const MeshPart parts[] = {
        {&box, {0, 0.5f, 0}, Quaternion::identity(), {1, 1, 1}, Color::red()},
        {&box, {3, 0, 0}, Quaternion::Euler(0, 90, 0), {2, 1, 1}, Color::green()},
        // A mirrored part must still face outwards.
        {&box, {-3, 0, 0}, Quaternion::identity(), {-1, 1, 1}, Color::white()},
    };
    // A negative scale on one axis reverses the order of a triangle's corners, so the merge has to
    // turn the winding back for the mirrored part. The loop at the end checks this for part 2.
    const Mesh merged = MeshBuilder::Merge(parts);
    ASSERT_EQ(merged.vertexCount(), 3 * box.vertexCount());
    ASSERT_EQ(merged.triangleCount(), 3 * box.triangleCount());
    EXPECT_EQ(merged.colors.front(), Color::red());
    // Parts are appended in the order given, so the second part's vertices begin right after the
    // first box's.
    EXPECT_EQ(merged.colors[box.vertices.size()], Color::green());
    // The rotated, stretched box spans 1 on X (its depth) and 2 on Z.
    const Vector3 lo = merged.bounds().min(), hi = merged.bounds().max();
    // The mirrored box reaches -3 - 0.5 = -3.5. The turned one reaches 3 + 0.5 on X and 2 / 2 = 1
    // on Z; without the rotation it would reach 4 on X.
    EXPECT_NEAR(lo.x, -3.5f, 1e-4f);
    EXPECT_NEAR(hi.x, 3.5f, 1e-4f);
    EXPECT_NEAR(hi.y, 1.f, 1e-4f);
    EXPECT_NEAR(hi.z, 1.f, 1e-4f);
    const Vector3 centres[3] = {{0, 0.5f, 0}, {3, 0, 0}, {-3, 0, 0}};
    for (int part = 0; part < 3; ++part) {
        const std::size_t first = static_cast<std::size_t>(part) * box.triangles.size();
        for (std::size_t t = first; t < first + box.triangles.size(); t += 3) {
            const Vector3 a = merged.vertices[merged.triangles[t]], b = merged.vertices[merged.triangles[t + 1]],
                          c = merged.vertices[merged.triangles[t + 2]];
            // The merged mesh is not convex as a whole, so each face is judged from the centre of
            // its own part.
            const Vector3 face = Vector3::Cross(b - a, c - a);
            EXPECT_GT(Vector3::Dot(face, (a + b + c) / 3.f - centres[part]), 0) << "part " << part;
            EXPECT_GT(Vector3::Dot(face, merged.normals[merged.triangles[t]]), 0) << "part " << part;
        }
    }
}

TEST(MeshBuilder, MarkModifiedFillsMissingAttributesAndBumpsTheVersion) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    m.triangles = {0, 1, 2};
    const auto before = m.version();
    // Only positions and indices were set. This call brings the other arrays to one entry per
    // vertex and refreshes the bounds, so it has to follow direct edits.
    m.MarkModified();
    EXPECT_GT(m.version(), before);
    EXPECT_EQ(m.normals.size(), 3u);
    EXPECT_EQ(m.uv.size(), 3u);
    EXPECT_EQ(m.colors.size(), 3u);
    EXPECT_NEAR(m.bounds().max().y, 1, 1e-6f);
}

}  // namespace
