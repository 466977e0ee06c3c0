/*
 * Drives a character controller through small box levels and checks where its body ends up. A test
 * builds ground and obstacles, spawns a controller, sets its input fields and advances the peer in
 * 0.02 s frames; on the next frame HandleInput hands the fields to the movement base. Position,
 * velocity, height and the grounded flag are then compared with ranges that follow from the 5 m/s
 * speed, the 0.3 m radius and the 1.8 and 1.1 m heights. Tests that loop over cases make a fresh
 * peer for each, so no body is left over from the case before.
 */
#include "engine/physics/CharacterMovement.h"
#include "tests/physics/PhysicsFixture.h"

namespace Korvane::Engine::Testing {
namespace {

// A controller the way a game derives one: input held in fields, velocity turned into world space.
class TestController : public CharacterMovementBase {
public:
    Vector3 input;
    bool wantJump = false, wantCrouch = false;
    int inputSteps = 0, rotationSteps = 0, animateSteps = 0;

protected:
    // Overwrites the base's direction, jump and crouch state on each call, so a test steers
    // through the fields; a direct SetMoveDirection lasts only until the next frame.
    void HandleInput() override {
        ++inputSteps;
        SetMoveDirection(input);
        SetJump(wantJump);
        SetCrouch(wantCrouch);
    }
    void UpdateRotation() override { ++rotationSteps; }
    void Animate() override { ++animateSteps; }
    // UpdateRotation turns nothing here, so a spawned object keeps its initial facing and input +z
    // comes out as world +z.
    Vector3 CalcDesiredVelocity() override { return transform().TransformDirection(DesiredVelocity()); }
};

class MovementTest : public PhysicsFixture {
protected:
    // The object's position is the point between the feet, not the capsule's centre, so y = 0
    // means standing on Ground().
    TestController* Spawn(Vector3 feet) {
        SceneObject* o = SceneObject::Create("Player");
        o->transform().SetPosition(feet);
        o->AddComponent<CapsuleCollider>()->SetRadius(0.3f);
        auto* c = o->AddComponent<TestController>();
        c->SetHeights(1.8f, 1.1f);
        c->SetSpeed(5);
        return c;
    }
    static Vector3 Feet(const TestController* c) { return c->transform().position(); }
    // Adding 0.5 rounds to the nearest frame; plain truncation could lose one when the float
    // quotient lands just under a whole number. 0.3 s gives 15 frames.
    void Seconds(float s) { Step(int(s / 0.02f + 0.5f)); }
};

TEST_F(MovementTest, WalksAndStops) {
    Ground();
    TestController* c = Spawn({0, 0, 0});
    Seconds(0.2f);
    EXPECT_TRUE(c->movement()->isGrounded());
    c->input = {0, 0, 1};
    Seconds(1);
    // One second at 5 m/s covers at most about 5 m; the lower bound leaves room for getting up to
    // speed.
    EXPECT_GT(Feet(c).z, 4.3f);
    EXPECT_LT(Feet(c).z, 5.1f);
    EXPECT_NEAR(Feet(c).y, 0, 0.03f);
    EXPECT_NEAR(c->movement()->velocity().z, 5, 0.1f);
    c->input = {};
    Seconds(0.3f);
    EXPECT_LT(c->movement()->velocity().magnitude(), 0.05f);
    const Vector3 stopped = Feet(c);
    Seconds(1);
    EXPECT_LT(Vector3::Distance(Feet(c), stopped), 0.01f);
    EXPECT_TRUE(c->movement()->isGrounded());
}

TEST_F(MovementTest, MoveDirectionIsClampedToUnitLength) {
    Ground();
    TestController* c = Spawn({0, 0, 0});
    // The length is about 2.02, so it is scaled down to 1 with its heading kept: x / z stays 0.3 /
    // 2 = 0.15. The next vector is about 0.54 long and must come back unchanged.
    c->SetMoveDirection({0.3f, 0, 2});
    EXPECT_NEAR(c->moveDirection().magnitude(), 1, 1e-5);
    EXPECT_NEAR(c->moveDirection().x / c->moveDirection().z, 0.15f, 1e-5);
    c->SetMoveDirection({0.2f, 0, -0.5f});
    EXPECT_EQ(c->moveDirection(), Vector3(0.2f, 0, -0.5f));
    // Unclamped, this diagonal of length 1.41 would walk at about 7.07 m/s instead of 5.
    c->input = {1, 0, 1};
    Seconds(1);
    const Vector3 v = c->movement()->velocity();
    EXPECT_NEAR(Vector3(v.x, 0, v.z).magnitude(), 5, 0.1f);
}

TEST_F(MovementTest, JumpsAndLands) {
    Ground();
    TestController* c = Spawn({0, 0, 0});
    Seconds(0.2f);
    c->wantJump = true;
    Step(2);
    // Jump is released after two frames so that the landing does not start another one. The loop
    // then follows 0.8 s of flight, recording the peak and whether the ground was ever left.
    c->wantJump = false;
    float highest = 0;
    bool airborne = false;
    for (int i = 0; i < 40; ++i) {
        Step();
        highest = std::max(highest, Feet(c).y);
        airborne = airborne || !c->movement()->isGrounded();
    }
    EXPECT_TRUE(airborne);
    EXPECT_GT(highest, 0.9f);
    EXPECT_LT(highest, 1.4f);
    Seconds(1);
    EXPECT_TRUE(c->movement()->isGrounded());
    EXPECT_NEAR(Feet(c).y, 0, 0.03f);
    EXPECT_LT(c->movement()->velocity().magnitude(), 0.05f);
}

TEST_F(MovementTest, ReportsGroundedOnlyOnTheGround) {
    for (float height : {3.f, 25.f}) {
        PhysicsPeer peer;
        // Makes the new peer current, so Ground, Spawn and Step act on it and not on the fixture's
        // own. It is declared after the peer so that it ends first.
        PeerScope scope(peer);
        Ground();
        TestController* c = Spawn({0, height, 0});
        Step(5);
        EXPECT_FALSE(c->movement()->isGrounded()) << height;
        EXPECT_LT(c->movement()->velocity().y, -0.5f) << height;
        Seconds(4);
        EXPECT_TRUE(c->movement()->isGrounded()) << height;
        EXPECT_NEAR(Feet(c).y, 0, 0.03f) << height;
        EXPECT_LT(c->movement()->velocity().magnitude(), 0.05f) << height;
    }
}

TEST_F(MovementTest, CrouchesUnderALowCeilingAndStandsUpOutside) {
    Ground();
    Box("Ceiling", {0, 1.9f, 6}, {4, 1, 6});  // underside at 1.4 m from z = 3 to z = 9
    TestController* c = Spawn({0, 0, 0});
    c->input = {0, 0, 1};
    // At full speed this would be 7.5 m, well under the ceiling, so staying short of z = 3 shows
    // that the 1.8 m body was stopped by the 1.4 m gap.
    Seconds(1.5f);
    EXPECT_LT(Feet(c).z, 3);  // a standing body does not fit
    c->wantCrouch = true;
    Seconds(0.2f);
    EXPECT_TRUE(c->isCrouching());
    EXPECT_NEAR(c->movement()->height(), 1.1f, 1e-4);
    Seconds(0.6f);
    EXPECT_GT(Feet(c).z, 4);
    // The body must still be well inside the far edge at z = 9, or the check that it cannot stand
    // up would prove nothing.
    EXPECT_LT(Feet(c).z, 7.5f);
    c->input = {};
    c->wantCrouch = false;
    Seconds(0.5f);
    EXPECT_TRUE(c->isCrouching());  // no room to stand
    c->input = {0, 0, 1};
    Seconds(2);
    // Past the ceiling's end by more than the 0.3 m radius, so nothing is overhead and the body
    // must have stood up by itself.
    EXPECT_GT(Feet(c).z, 9.5f);
    EXPECT_FALSE(c->isCrouching());
    EXPECT_NEAR(c->movement()->height(), 1.8f, 1e-4);
    EXPECT_NEAR(Feet(c).y, 0, 0.03f);
}

TEST_F(MovementTest, ClimbsStepsUpToTheStepHeight) {
    struct Case {
        float height;
        bool climbs;
    };
    const Case cases[] = {{0.2f, true}, {0.4f, true}, {0.7f, false}};
    for (const Case& s : cases) {
        PhysicsPeer peer;
        PeerScope scope(peer);
        Ground();
        Box("Crate", {0, s.height * 0.5f, 4}, {4, s.height, 4});  // from z = 2 to z = 6
        TestController* c = Spawn({0, 0, 0});
        c->input = {0, 0, 1};
        // At most 6 m of walking, which is where the crate ends, so a character that climbed is
        // still on top when its height is checked.
        Seconds(1.2f);
        if (s.climbs) {
            EXPECT_GT(Feet(c).z, 3) << s.height;
            EXPECT_NEAR(Feet(c).y, s.height, 0.05f) << s.height;
            EXPECT_TRUE(c->movement()->isGrounded()) << s.height;
        } else {
            EXPECT_LT(Feet(c).z, 2) << s.height;
            EXPECT_NEAR(Feet(c).y, 0, 0.05f) << s.height;
        }
    }
}

TEST_F(MovementTest, StandsStillOnAGentleSlopeAndSlidesOffASteepOne) {
    struct Case {
        float degrees;
        bool holds;
    };
    const Case cases[] = {{20, true}, {35, true}, {65, false}};
    for (const Case& s : cases) {
        PhysicsPeer peer;
        PeerScope scope(peer);
        Ground(-5);
        SceneObject* ramp = Box("Ramp", {0, 0, 0}, {6, 1, 12});
        ramp->transform().SetRotation(Quaternion::Euler(-s.degrees, 0, 0));
        // The middle of the ramp's upper face. The box size is set on the collider, not as a
        // scale, so local units are metres; the 0.02 lift below keeps the capsule from starting
        // inside the ramp.
        const Vector3 top = ramp->transform().TransformPoint({0, 0.5f, 0});
        TestController* c = Spawn(top + Vector3{0, 0.02f, 0});
        // Lets the body settle first, so the drop onto the ramp is not counted as sliding.
        Seconds(0.5f);
        const Vector3 start = Feet(c);
        Seconds(2);
        if (s.holds) {
            EXPECT_TRUE(c->movement()->isGrounded()) << s.degrees;
            EXPECT_LT(Vector3::Distance(Feet(c), start), 0.02f) << s.degrees;
        } else {
            EXPECT_GT(Vector3::Distance(Feet(c), start), 0.5f) << s.degrees;
        }
    }
}

TEST_F(MovementTest, KeepsItsFeetOnTheGroundWalkingDownASlope) {
    Ground(-5);
    SceneObject* ramp = Box("Ramp", {0, 0, 0}, {6, 1, 16});
    ramp->transform().SetRotation(Quaternion::Euler(-25, 0, 0));  // rises towards +z
    TestController* c = Spawn(ramp->transform().TransformPoint({0, 0.5f, 6}) + Vector3{0, 0.02f, 0});
    Seconds(0.3f);
    c->input = {0, 0, -1};
    int airborne = 0;
    for (int i = 0; i < 40; ++i) {
        Step();
        if (!c->movement()->isGrounded()) ++airborne;
    }
    EXPECT_EQ(airborne, 0);
    EXPECT_LT(Feet(c).z, 2.5f);  // 0.8 s at 5 m/s from z = 5.4
    // The full 5 m/s is expected horizontally. Keeping 5 m/s along the 25 degree slope instead
    // would leave only about 4.53 in z.
    EXPECT_NEAR(c->movement()->velocity().z, -5, 0.1f);
}

TEST_F(MovementTest, SlidesDownWallsInsteadOfSticking) {
    Ground();
    Box("Wall", {0, 3, 1.5f}, {6, 6, 1});
    // The wall's near face is at z = 1 and the capsule's front at 0.9, so the body meets the wall
    // while still falling.
    TestController* c = Spawn({0, 3, 0.6f});
    c->input = {0, 0, 1};  // pressing into the wall the whole time
    Seconds(1.5f);
    EXPECT_NEAR(Feet(c).y, 0, 0.05f);
    EXPECT_TRUE(c->movement()->isGrounded());
}

TEST_F(MovementTest, FrameStepsRunInOrderAndPauseFreezesTheBody) {
    Ground();
    TestController* c = Spawn({0, 2, 0});
    Step(10);
    EXPECT_EQ(c->inputSteps, 10);
    EXPECT_EQ(c->rotationSteps, 10);
    EXPECT_EQ(c->animateSteps, 10);
    // The body is still in the air here, so the freeze has to hold it against gravity as well as
    // against input.
    c->SetPaused(true);
    c->input = {0, 0, 1};
    Step(2);
    const Vector3 frozen = Feet(c);
    Step(20);
    // Input is still read while paused: 10 + 2 + 20 = 32 frames. Rotation stays at the 10 frames
    // from before the pause.
    EXPECT_EQ(c->inputSteps, 32);
    EXPECT_EQ(c->rotationSteps, 10);
    EXPECT_LT(Vector3::Distance(Feet(c), frozen), 1e-4);
    c->SetPaused(false);
    Seconds(1.5f);
    EXPECT_GT(Feet(c).z, 2);
    EXPECT_TRUE(c->movement()->isGrounded());
}

// Characters whose capsules make no contacts walk up to one another and slide round, and a capsule moved
// straight into one (another peer's copy of a character) leaves it where it stands.
TEST_F(MovementTest, CharactersStopShortOfOneAnotherAndAreNeverShoved) {
    constexpr int kBodies = 9;
    Physics::IgnoreLayerCollision(kBodies, kBodies);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(kBodies, kBodies));
    Ground();
    auto body = [&](Vector3 feet) {
        TestController* c = Spawn(feet);
        c->sceneObject().SetLayer(kBodies);
        // A bit mask of the layers whose bodies this character must stop at. It is needed because
        // contacts within the layer are switched off above.
        c->movement()->bodyLayers = 1 << kBodies;
        return c;
    };
    TestController* standing = body({0, 0, 3});
    TestController* headOn = body({0, 0, 0});
    TestController* offCentre = body({-0.25f, 0, -3});
    SceneObject* copy = SceneObject::Create("Copy");
    copy->SetLayer(kBodies);
    copy->transform().SetPosition({6, 1.2f, 3});
    copy->AddComponent<CapsuleCollider>()->SetRadius(0.3f);
    copy->AddComponent<Rigidbody>()->SetKinematic(true);
    Seconds(0.2f);
    const Vector3 stood = Feet(standing);

    headOn->input = {0, 0, 1};
    Seconds(1.5f);
    // Two radii of 0.3 put the centres 0.6 apart when the capsules touch.
    EXPECT_NEAR(Feet(headOn).z, 3 - 0.6f, 0.05f) << "stopped touching";
    EXPECT_LT(Vector3::Distance(Feet(standing), stood), 0.01f);
    headOn->input = {};

    // The paths are 0.25 apart sideways, less than the 0.6 the two bodies need, so walking
    // straight on is blocked.
    offCentre->input = {0, 0, 1};  // towards the head-on walker, a little to its side
    Seconds(2.5f);
    EXPECT_GT(Feet(offCentre).z, Feet(headOn).z + 0.3f) << "slid round it";
    EXPECT_LT(Vector3::Distance(Feet(standing), stood), 0.01f);

    for (int i = 0; i < 60; ++i) {  // 15 units a second, straight through the standing one
        // Moves 0.3 per 0.02 s frame and reaches the standing character's x = 0 at i = 20.
        copy->transform().SetPosition({6 - 0.3f * static_cast<float>(i), 1.2f, 3});
        Step();
    }
    EXPECT_LT(Vector3::Distance(Feet(standing), stood), 0.01f) << "shoved by the copy";
    EXPECT_TRUE(standing->movement()->isGrounded());
}

}  // namespace
}  // namespace Korvane::Engine::Testing
