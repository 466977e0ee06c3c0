#include <gtest/gtest.h>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

using namespace Korvane::Engine;

namespace {

// The tolerance is absolute and applies to each component by itself. A failure is reported at the
// lines below rather than at the caller, so a loop over cases needs a SCOPED_TRACE to show which
// row broke.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST(Math, EulerRotatesForwardAsTheConventionsSay) {
    struct Case {
        Vector3 euler;
        Vector3 forward;
    };
    // The sine and cosine of 45°. In the last row the pitch takes forward to (0, -s, s), and the
    // yaw of 90° then turns its +Z part into +X, giving (s, -s, 0).
    const float s = 0.70710678f;
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{30, 0, 0}, {0, -0.5f, 0.8660254f}},  // positive x pitches down
        {{-30, 0, 0}, {0, 0.5f, 0.8660254f}},
        {{0, 90, 0}, {1, 0, 0}},  // positive y turns right
        {{0, -90, 0}, {-1, 0, 0}},
        {{0, 0, 90}, {0, 0, 1}},  // roll keeps forward
        {{45, 90, 0}, {s, -s, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(Quaternion::Euler(c.euler) * Vector3::forward(), c.forward);
    }
}

TEST(Math, EulerAppliesZThenXThenY) {
    // The set includes negative angles, a roll beyond a full turn (400) and a pitch of -90, where
    // yaw and roll turn about the same line.
    const Vector3 angles[] = {{20, 40, 60}, {-75, 0, -8}, {0, 190, 0}, {-90, 12, 400}, {0, 0, 0}};
    for (const Vector3& a : angles) {
        SCOPED_TRACE(testing::Message() << a.x << "," << a.y << "," << a.z);
        Quaternion q = Quaternion::Euler(a);
        // The rightmost factor acts on the vector first, so this product rolls, then pitches, then
        // yaws.
        Quaternion composed = Quaternion::AngleAxis(a.y, Vector3::up()) * Quaternion::AngleAxis(a.x, Vector3::right()) *
                              Quaternion::AngleAxis(a.z, Vector3::forward());
        // The vector lies on none of the three axes. One along Z, for example, would hide a wrong
        // roll.
        Vector3 v{0.3f, -1.2f, 2.f};
        ExpectNear(q * v, composed * v);
        // The dot product with itself is the squared length, which has to stay 1 for a pure
        // rotation.
        EXPECT_NEAR(Quaternion::Dot(q, q), 1, 1e-5f);
    }
    // Roll first: the right axis rolled by 90° about Z becomes up, then pitch leaves it alone.
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
}

TEST(Math, EulerAboutSomeAxesIsTheRotationsAboutThoseAlone) {
    // Zero angles, of either sign, among others: each axis' rotation alone, composed as the convention says.
    const Vector3 angles[] = {{-28, 0, 0}, {0, 12, 0}, {0, 0, -40}, {-0.f, 0, 8}, {60, -0.f, -40}, {0, 6, 8}, {14, 0, 4},
                              {-0.f, -0.f, -0.f}, {1e-30f, 0, 0}};
    for (const Vector3& a : angles) {
        SCOPED_TRACE(testing::Message() << a.x << "," << a.y << "," << a.z);
        const Quaternion composed = Quaternion::AngleAxis(a.y, Vector3::up()) * Quaternion::AngleAxis(a.x, Vector3::right()) *
                                    Quaternion::AngleAxis(a.z, Vector3::forward());
        const Quaternion q = Quaternion::Euler(a);
        EXPECT_NEAR(q.x, composed.x, 1e-6f);
        EXPECT_NEAR(q.y, composed.y, 1e-6f);
        EXPECT_NEAR(q.z, composed.z, 1e-6f);
        EXPECT_NEAR(q.w, composed.w, 1e-6f);
    }
}

TEST(Math, EulerAnglesRoundTripIntoZeroTo360) {
    struct Case {
        Vector3 in, out;
    };
    // Negative inputs come back one turn higher: -30 + 360 = 330 and -10 + 360 = 350. The pitch of
    // 80 stays short of 90, where yaw and roll could no longer be told apart.
    const Case cases[] = {
        {{-30, 0, 0}, {330, 0, 0}},  // a camera pitched 30° up
        {{10, 20, 30}, {10, 20, 30}},
        {{0, -45, 0}, {0, 315, 0}},
        {{80, 170, -10}, {80, 170, 350}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        // The tolerance is in degrees here. The comparison does not wrap, so 359.999 in place of 0
        // would fail.
        ExpectNear(Quaternion::Euler(c.in).EulerAngles(), c.out, 2e-3f);
    }
}

TEST(Math, EulerAnglesAtStraightDownKeepsTheDirection) {
    // At a pitch of 90° many pairs of yaw and roll give the same rotation, so the test does not
    // ask for 30 and 0 back. Comparing where forward and up end up fixes the whole rotation.
    Quaternion q = Quaternion::Euler(90, 30, 0);
    Vector3 e = q.EulerAngles();
    // Near 90° the sine is almost flat: a value short of 1 by 1e-7 already means an angle about
    // 0.026° off, hence the wide tolerance.
    EXPECT_NEAR(e.x, 90, 0.1f);
    ExpectNear(Quaternion::Euler(e) * Vector3::forward(), q * Vector3::forward(), 1e-3f);
    ExpectNear(Quaternion::Euler(e) * Vector3::up(), q * Vector3::up(), 1e-3f);
}

TEST(Math, LookRotation) {
    struct Case {
        Vector3 forward, up, expectedEuler;
    };
    // The forward vector need not have unit length: {0, -1, 1} is a 45° pitch down. In the last
    // row a roll of +90 would carry up to -X, so reaching +X takes -90, which reads as 270.
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 90, 0}},
        {{0, 0, -1}, {0, 1, 0}, {0, 180, 0}},
        {{0, -1, 1}, {0, 1, 0}, {45, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 0, 270}},  // up rolled towards +X
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        ExpectNear(q * Vector3::forward(), c.forward.normalized());
        ExpectNear(q.EulerAngles(), c.expectedEuler, 2e-3f);
    }
    // Looking straight up still points forward at the target; a zero vector gives no rotation.
    ExpectNear(Quaternion::LookRotation({0, 1, 0}) * Vector3::forward(), {0, 1, 0});
    EXPECT_EQ(Quaternion::LookRotation({0, 0, 0}), Quaternion::identity());
}

TEST(Math, AnglesAreDegrees) {
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 0, 1}), 90, 1e-4);
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {-1, 0, 0}), 180, 1e-3);
    // Left-handed: seen from above (+Y), turning from forward to right is clockwise and positive.
    EXPECT_NEAR(Vector3::SignedAngle({0, 0, 1}, {1, 0, 0}, Vector3::up()), 90, 1e-4);
    EXPECT_NEAR(Vector3::SignedAngle({0, 0, 1}, {-1, 0, 0}, Vector3::up()), -90, 1e-4);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 70, 0)), 60, 1e-2);
    // The result is the short way round with its sign: from 350 to 10 is +20 through zero, not
    // -340.
    EXPECT_NEAR(Mathf::DeltaAngle(350, 10), 20, 1e-4);
    EXPECT_NEAR(Mathf::DeltaAngle(10, 350), -20, 1e-4);
    ExpectNear(Quaternion::Slerp(Quaternion::identity(), Quaternion::Euler(0, 90, 0), 0.5f).EulerAngles(), {0, 45, 0},
               1e-3f);
    // The last argument is a step in degrees, not a fraction as in Slerp: 30 of the 90° are
    // covered.
    ExpectNear(Quaternion::RotateTowards(Quaternion::identity(), Quaternion::Euler(0, 90, 0), 30).EulerAngles(),
               {0, 30, 0}, 1e-3f);
}

TEST(Math, TurningTheHeadingMatchesRotateTowardsALookRotation) {
    // Headings all round, directions on the axes (where LookRotation changes how it signs) and between, turns
    // that fall short, that just reach and that pass.
    const float headings[] = {0, 0.05f, 37, 89.9f, 90, 135, 179.95f, 180, -45, -120, -179.9f};
    const Vector3 directions[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0.3f, 0, -2}, {-5, 0, 0.01f},
                                  {0.001f, 0, -1}, {2, 0, 2}, {-0.5f, 0, -0.86f}};
    const float steps[] = {0.01f, 1, 4, 30, 90, 179, 181, 400};
    for (float heading : headings)
        for (const Vector3& direction : directions)
            for (float step : steps) {
                SCOPED_TRACE(testing::Message() << heading << " to " << direction.x << "," << direction.z << " by " << step);
                const Quaternion from = Quaternion::Euler(0, heading, 0);
                const Quaternion expected = Quaternion::RotateTowards(from, Quaternion::LookRotation(direction), step);
                const Quaternion turned = Quaternion::TurnHeadingTowards(from, direction, step);
                EXPECT_EQ(turned.x, 0);
                EXPECT_EQ(turned.z, 0);
                // The same quaternion, sign included: a transform compares them as they are.
                EXPECT_NEAR(turned.y, expected.y, 2e-5f);
                EXPECT_NEAR(turned.w, expected.w, 2e-5f);
            }
    // A tilted rotation, a direction off the level or no turn at all take the general way, to the bit.
    const struct {
        Quaternion from;
        Vector3 direction;
        float step;
    } general[] = {{Quaternion::Euler(10, 30, 0), {1, 0, 0}, 20},
                   {Quaternion::Euler(0, 30, 5), {1, 0, 0}, 20},
                   {Quaternion::Euler(0, 30, 0), {1, 0.5f, 0}, 20},
                   {Quaternion::Euler(0, 30, 0), {0, 0, 0}, 20},
                   {Quaternion::Euler(0, 30, 0), {1, 0, 0}, 0},
                   {Quaternion::Euler(0, 30, 0), {1, 0, 0}, -10}};
    for (const auto& c : general)
        EXPECT_EQ(Quaternion::TurnHeadingTowards(c.from, c.direction, c.step),
                  Quaternion::RotateTowards(c.from, Quaternion::LookRotation(c.direction), c.step));
}

TEST(Math, SmoothDampIsCriticallyDampedAndNeverOvershoots) {
    // The velocity is the spring's state between calls, so it must be reset together with the
    // value before a new run starts.
    float velocity = 0, value = 0;
    float previous = 0;
    for (int i = 0; i < 200; ++i) {
        value = Mathf::SmoothDamp(value, 10, velocity, 0.3f, 1.f / 60);
        EXPECT_GE(value, previous);  // monotone: no overshoot and no oscillation
        EXPECT_LE(value, 10.f);
        previous = value;
    }
    EXPECT_NEAR(value, 10, 1e-3);
    // One smooth time in, a critically damped spring has covered about 1 - 3e^-2 of the distance.
    velocity = 0;
    value = 0;
    // 18 steps of 1/60 s make 0.3 s, exactly one smooth time; the expected value is about 0.594.
    for (int i = 0; i < 18; ++i) value = Mathf::SmoothDamp(value, 1, velocity, 0.3f, 1.f / 60);
    EXPECT_NEAR(value, 1 - 3 * std::exp(-2.f), 0.02);
    // A large step lands exactly on the target instead of passing it.
    velocity = 50;
    EXPECT_EQ(Mathf::SmoothDamp(9.9f, 10, velocity, 0.1f, 1.f), 10.f);

    Vector3 v;
    Vector3 p = Vector3::SmoothDamp({0, 0, 0}, {0, 0, 5}, v, 0.2f, 1.f / 30);
    EXPECT_GT(p.z, 0);
    EXPECT_LT(p.z, 5);
}

TEST(Math, MatrixTrsAndInverse) {
    // Scale acts first, then rotation, then translation: (0, 0, 1) becomes (0, 0, 2), the yaw
    // turns it to (2, 0, 0), and the offset gives (3, 2, 3).
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    ExpectNear(m.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3});
    ExpectNear(m.Inverse().MultiplyPoint3x4({3, 2, 3}), {0, 0, 1});
    Matrix4x4 p = Matrix4x4::Perspective(60, 1, 0.1f, 100);
    // The view looks along +Z, and after the divide by w the near plane lands on -1 and the far
    // plane on 1.
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 0.1f}).z, -1, 1e-4);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 100}).z, 1, 1e-4);
}
