/*
 * Exercises rigid bodies, colliders, triggers, joints and scene queries through scene objects. A
 * test builds its objects, advances the simulation with Step and compares transforms, velocities,
 * notification counts or query hits with values worked out by hand. The expected numbers rest on a
 * step of 0.02 s and on a ground whose top is at y = 0, so a box at rest has its centre at half
 * its height. Transform changes reach ordinary bodies at the next Step, while query-only hit boxes
 * must be found at their new place without one. Tests that destroy an object step once before they
 * look for its absence.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/physics/CharacterJoint.h"
#include "tests/physics/PhysicsFixture.h"

namespace Korvane::Engine::Testing {
namespace {

using BodyTest = PhysicsFixture;

// Counts the notifications its object receives.
class Listener : public Component {
public:
    int collisions = 0, triggers = 0;
    // Holds just the latest notification, so it identifies the other side reliably when the count
    // is 1. lastTrigger is a plain pointer and is good only while that collider exists.
    Collision last;
    Collider* lastTrigger = nullptr;
    void OnCollisionEnter(const Collision& c) override {
        ++collisions;
        last = c;
    }
    void OnTriggerEnter(Collider& other) override {
        ++triggers;
        lastTrigger = &other;
    }
};

TEST_F(BodyTest, DynamicBodyFallsAndRestsOnTheGround) {
    Ground();
    SceneObject* crate = DynamicBox("Crate", {0, 3, 0}, {1, 1, 1}, 5);
    // Ten steps are 0.2 s, in which earth gravity gives a speed of about 2 downwards, so the bound
    // of -1 leaves ample room. The 150 steps that follow are long enough to land and come to rest.
    Step(10);
    EXPECT_LT(crate->transform().position().y, 3);
    EXPECT_LT(crate->GetComponent<Rigidbody>()->velocity().y, -1);
    Step(150);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(crate->GetComponent<Rigidbody>()->velocity().magnitude(), 0, 0.05f);
}

TEST_F(BodyTest, KinematicBodyFollowsItsTransformAndPushes) {
    Ground();
    SceneObject* pusher = Box("Pusher", {-3, 0.5f, 0}, {1, 1, 1});
    auto* rb = pusher->AddComponent<Rigidbody>();
    rb->SetKinematic(true);
    SceneObject* crate = DynamicBox("Crate", {0, 0.5f, 0}, {1, 1, 1});
    Step(20);
    EXPECT_NEAR(pusher->transform().position().y, 0.5f, 1e-4);  // no gravity on a kinematic body
    // A hundred moves of 0.04 take the pusher from x = -3 to x = 1. With a Step after each one the
    // body sweeps along at 2 units per second and meets the crate on the way, instead of appearing
    // on its far side. Its front face ends at 1.5, which puts a crate pushed by it near x = 2; 1.6
    // leaves slack.
    for (int i = 0; i < 100; ++i) {
        pusher->transform().SetPosition(pusher->transform().position() + Vector3{0.04f, 0, 0});
        Step();
    }
    EXPECT_NEAR(pusher->transform().position().x, 1, 1e-3);
    EXPECT_GT(crate->transform().position().x, 1.6f);  // shoved ahead of the pusher
}

// More kinematic bodies than the step's sync looks ahead, each in a column of its own, with bodies that
// have nothing to follow between them: as all move, or some, or one leaves and others join, each body is
// met after the step where its own transform is, and nowhere else.
TEST_F(BodyTest, KinematicBodiesEachFollowTheirOwnTransform) {
    std::vector<SceneObject*> bodies;       // body i stands in the column x = 2i
    std::map<SceneObject*, float> depthOf;  // the bodies left, by the depth (z) they should be met at
    const auto addBody = [&] {
        const int i = static_cast<int>(bodies.size());
        SceneObject* body = Box("Body" + std::to_string(i), {2.f * float(i), 1, 0}, {0.5f, 0.5f, 0.5f});
        body->AddComponent<Rigidbody>()->SetKinematic(true);
        // Kinematic like the others but without a collider, so a ray can never meet it. It only
        // takes a place among the bodies that the step has to go through.
        SceneObject::Create("Bare" + std::to_string(i))->AddComponent<Rigidbody>()->SetKinematic(true);
        bodies.push_back(body);
        depthOf[body] = 0;
    };
    for (int i = 0; i < 20; ++i) addBody();
    Step();
    // The ray drops from y = 10 through the box at y = 1. Boxes are 0.5 wide while columns are 2
    // apart and depths 1 apart, so a hit belongs to exactly one column and depth.
    const auto metAt = [](int column, float z) -> Collider* {
        RaycastHit hit;
        return Physics::Raycast({2.f * float(column), 10, z}, {0, -1, 0}, hit, 20) ? hit.collider : nullptr;
    };
    // The index in bodies is the column number, so a destroyed body must keep its entry: erasing
    // it would shift the columns of all later ones. Only pointers are compared, so looking past a
    // destroyed body does not touch it.
    const auto columnOf = [&](SceneObject* body) {
        return static_cast<int>(std::find(bodies.begin(), bodies.end(), body) - bodies.begin());
    };
    std::vector<std::pair<int, float>> vacated;  // where nothing should be met any more
    // Notes the old depth before overwriting it. Callers run this while iterating over depthOf,
    // which is fine because the key already exists and the assignment inserts nothing.
    const auto move = [&](SceneObject* body, float z) {
        vacated.emplace_back(columnOf(body), depthOf[body]);
        depthOf[body] = z;
        body->transform().SetPosition({2.f * float(columnOf(body)), 1, z});
    };

    struct Round {
        const char* what;
        std::function<void()> change;
    };
    const Round rounds[] = {
        {"every body moved",
         [&] {
             for (const auto& entry : depthOf) move(entry.first, 1);
         }},
        {"every other body moved",
         [&] {
             // Only odd columns go to depth 2. The even ones remain in depthOf at depth 1 and are
             // checked there, so a pose handed to the wrong neighbour shows up either as a miss or
             // as a hit in a vacated place.
             for (const auto& entry : depthOf)
                 if (columnOf(entry.first) % 2) move(entry.first, 2);
         }},
        {"the first destroyed, two joined, every body moved",
         [&] {
             Object::Destroy(bodies[0]);
             // The depth has to be read before the erase below. Column 0 is even and sat out the
             // second round, so the place to find empty is depth 1.
             vacated.emplace_back(0, depthOf[bodies[0]]);
             depthOf.erase(bodies[0]);
             Step();
             // The new bodies take columns 20 and 21 and move from depth 0 to 3 before any step
             // has seen them, so depth 0 in those columns must be empty as well.
             addBody();
             addBody();
             for (const auto& entry : depthOf) move(entry.first, 3);
         }},
    };
    for (const Round& round : rounds) {
        round.change();
        Step();
        for (const auto& [body, depth] : depthOf)
            EXPECT_EQ(metAt(columnOf(body), depth), body->GetComponent<Collider>()) << round.what << ": " << body->name();
        for (const auto& [column, z] : vacated)
            EXPECT_EQ(metAt(column, z), nullptr) << round.what << ": something left in column " << column << " at " << z;
        vacated.clear();
    }
}

TEST_F(BodyTest, ForcesFollowTheirMode) {
    struct Case {
        ForceMode mode;
        Vector3 force;
        float expectedVx;
    };
    // With mass 2 and one step of 0.02 s: a velocity change of 3 gives 3, an impulse of 3 gives 3
    // / 2 = 1.5, a force of 100 gives 100 / 2 * 0.02 = 1, and an acceleration of 100 gives 2
    // whatever the mass.
    const Case cases[] = {
        {ForceMode::VelocityChange, {3, 0, 0}, 3},
        {ForceMode::Impulse, {3, 0, 0}, 1.5f},          // mass 2
        {ForceMode::Force, {100, 0, 0}, 100 / 2.f * 0.02f},
        {ForceMode::Acceleration, {100, 0, 0}, 100 * 0.02f},
    };
    for (const Case& c : cases) {
        SceneObject* o = DynamicBox("Puck", {0, 10, 0}, {1, 1, 1}, 2);
        auto* rb = o->GetComponent<Rigidbody>();
        // Without gravity, the velocity after one step comes from the applied force alone and y
        // can be expected to stay at 0.
        rb->SetUseGravity(false);
        rb->AddForce(c.force, c.mode);
        Step();
        EXPECT_NEAR(rb->velocity().x, c.expectedVx, 1e-3) << int(c.mode);
        EXPECT_NEAR(rb->velocity().y, 0, 1e-5);
        // The next puck is created at the same spot; one left active there would overlap it and
        // push it aside.
        o->SetActive(false);
    }
}

TEST_F(BodyTest, MovingADynamicBodysTransformTeleportsIt) {
    SceneObject* o = DynamicBox("Ball", {0, 10, 0}, {1, 1, 1});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetVelocity({2, 0, 0});
    Step(5);
    o->transform().SetPosition({50, 10, 0});
    Step();
    // The step first takes over the new position and then moves on with the old velocity: 50 + 2 *
    // 0.02 = 50.04. The jump itself must not turn into speed. The height is not checked, since the
    // ball is falling.
    EXPECT_NEAR(o->transform().position().x, 50.04f, 1e-3);
    EXPECT_NEAR(rb->velocity().x, 2, 1e-3);
}

TEST_F(BodyTest, SwitchingKinematicHandsThePoseOver) {
    Ground();
    SceneObject* o = DynamicBox("Bone", {0, 2, 0}, {0.5f, 0.5f, 0.5f});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetKinematic(true);
    Step(20);
    EXPECT_NEAR(o->transform().position().y, 2, 1e-4);
    // No step runs between this move and the release, so the body has to start from the transform
    // at (1, 3, 0) and not from where the simulation last had it, at (0, 2, 0). One step at speed
    // 4 then covers 0.08 in z, hence the bound of 0.07.
    o->transform().SetPosition({1, 3, 0});
    rb->SetKinematic(false);
    rb->SetVelocity({0, 0, 4});
    Step();
    EXPECT_NEAR(o->transform().position().x, 1, 1e-3);
    EXPECT_GT(o->transform().position().z, 0.07f);
    Step(150);
    EXPECT_NEAR(o->transform().position().y, 0.25f, 0.03f);
}

TEST_F(BodyTest, CollisionEnterReachesBothSidesOnce) {
    SceneObject* ground = Ground();
    auto* groundListener = ground->AddComponent<Listener>();
    SceneObject* crate = DynamicBox("Crate", {0, 1, 0}, {1, 1, 1});
    auto* crateListener = crate->AddComponent<Listener>();
    // Two seconds, most of them at rest on the ground. The lasting contact must not be reported as
    // a new one, so both counts stay at 1.
    Step(100);
    EXPECT_EQ(crateListener->collisions, 1);
    EXPECT_EQ(groundListener->collisions, 1);
    EXPECT_EQ(crateListener->last.collider, ground->GetComponent<Collider>());
    EXPECT_EQ(groundListener->last.rigidbody, crate->GetComponent<Rigidbody>());
    // Fatal on failure, because the next line reads the first contact.
    ASSERT_GE(crateListener->last.contactCount, 1);
    EXPECT_NEAR(crateListener->last.contacts[0].normal.y, 1, 1e-3);  // from the ground towards the crate
    EXPECT_LT(crateListener->last.relativeVelocity.y, 0.1f);
}

TEST_F(BodyTest, TriggersNotifyWithoutStopping) {
    Ground();
    // The last two arguments are the layer and the trigger flag. The zone has no rigidbody of its
    // own; the ball's is enough for both sides to be notified. The ball spends several steps
    // inside, yet entering counts once.
    SceneObject* zone = Box("Zone", {0, 3, 0}, {4, 1, 4}, 0, true);
    auto* zoneListener = zone->AddComponent<Listener>();
    SceneObject* ball = SceneObject::Create("Ball");
    ball->transform().SetPosition({0, 6, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(0.25f);
    ball->AddComponent<Rigidbody>();
    auto* ballListener = ball->AddComponent<Listener>();
    Step(100);
    EXPECT_EQ(zoneListener->triggers, 1);
    EXPECT_EQ(ballListener->triggers, 1);
    EXPECT_EQ(zoneListener->lastTrigger, ball->GetComponent<Collider>());
    EXPECT_EQ(zoneListener->collisions, 0);
    EXPECT_NEAR(ball->transform().position().y, 0.25f, 0.03f);  // fell through to the ground
    EXPECT_EQ(ballListener->collisions, 1);                     // the ground, not the zone
}

TEST_F(BodyTest, KinematicBodiesEnterTriggersAndStaticOnesDoNot) {
    SceneObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, 0, true);
    auto* zoneListener = zone->AddComponent<Listener>();
    SceneObject* mover = Box("Mover", {-5, 0, 0}, {0.5f, 0.5f, 0.5f});
    mover->AddComponent<Rigidbody>()->SetKinematic(true);
    auto* moverListener = mover->AddComponent<Listener>();
    SceneObject* wall = Box("Wall", {0, 0, -0.5f}, {0.2f, 0.2f, 0.2f});  // static, in the zone and in the way
    auto* wallListener = wall->AddComponent<Listener>();
    // The mover goes from x = -5 to 4.8 along z = -0.5, through the zone, which spans -1 to 1, and
    // through the wall inside it. The wall overlaps the zone from the start, but neither of those
    // two has a rigidbody, so the zone's single notification is the mover's.
    for (int i = 0; i < 50; ++i) {
        mover->transform().SetPosition({-5 + float(i) * 0.2f, 0, -0.5f});
        Step();
    }
    EXPECT_EQ(zoneListener->triggers, 1);
    EXPECT_EQ(moverListener->triggers, 1);
    EXPECT_EQ(wallListener->triggers, 0);
    EXPECT_EQ(moverListener->collisions, 0);  // kinematic against static: no contact
}

// Hit boxes on animated bones: found by every query where they are now, and nothing else notices them,
// neither each other, nor a falling body, nor a trigger zone they move through.
TEST_F(BodyTest, QueryOnlyHitBoxesAreHitByQueriesAndTouchNothing) {
    Ground();
    SceneObject* zone = Box("Zone", {0, 1, 0}, {6, 2, 6}, 0, true);
    auto* zoneListener = zone->AddComponent<Listener>();
    std::vector<SceneObject*> boxes;
    std::vector<Listener*> listeners;
    for (int i = 0; i < 2; ++i) {
        // The boxes span y = 0.75 to 1.25 and 1.05 to 1.55, so they overlap each other for the
        // whole test. The queries further down depend on these heights.
        SceneObject* bone = Box("Bone" + std::to_string(i), {-5, 1 + 0.3f * float(i), 0}, {0.5f, 0.5f, 0.5f}, 0, true);
        bone->AddComponent<Rigidbody>()->SetKinematic(true);
        bone->GetComponent<Collider>()->SetQueryOnly(true);
        listeners.push_back(bone->AddComponent<Listener>());
        boxes.push_back(bone);
    }
    SceneObject* ball = SceneObject::Create("Ball");
    ball->transform().SetPosition({0, 4, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(0.2f);
    ball->AddComponent<Rigidbody>();
    // Both ends are included: 26 steps, the last with the boxes at x = -5 + 25 * 0.2 = 0.
    for (int i = 0; i <= 25; ++i) {
        for (int b = 0; b < 2; ++b) boxes[b]->transform().SetPosition({-5 + float(i) * 0.2f, 1 + 0.3f * float(b), 0});
        Step();
    }
    // The boxes stand at x = 0, overlapping each other, inside the zone, in the ball's way.
    EXPECT_EQ(zoneListener->triggers, 0);
    for (auto* l : listeners) EXPECT_EQ(l->triggers + l->collisions, 0);
    // Now the ball passes through the zone and both boxes. It ends at its own radius, 0.2, above
    // the ground; had the upper box stopped it, it would sit at about 1.75.
    Step(100);
    EXPECT_NEAR(ball->transform().position().y, 0.2f, 0.03f) << "fell through them";

    Object::Destroy(zone);  // out of the queries' way
    Step();
    RaycastHit hit;
    // At y = 0.9 only the lower box is in the way, since the upper one begins at 1.05, so the
    // collider can be named exactly. The sphere cast at 1.3 with radius 0.1 reaches down to 1.2
    // and touches both, whose front faces are level, so either one is accepted.
    EXPECT_TRUE(Physics::Raycast({0, 0.9f, -5}, {0, 0, 1}, hit, 20));
    EXPECT_EQ(hit.collider, boxes[0]->GetComponent<Collider>());
    EXPECT_TRUE(Physics::SphereCast({0, 1.3f, -5}, 0.1f, {0, 0, 1}, hit, 20));
    EXPECT_TRUE(hit.collider == boxes[0]->GetComponent<Collider>() || hit.collider == boxes[1]->GetComponent<Collider>());
    std::array<Collider*, 8> found{};
    int n = Physics::OverlapSphereNonAlloc({0, 0.9f, 0}, 0.1f, found);
    // Only the first n entries are results, and their order is not relied on, so the box is
    // searched for among them.
    EXPECT_NE(std::find(found.begin(), found.begin() + n, boxes[0]->GetComponent<Collider>()), found.begin() + n);
    EXPECT_FALSE(Physics::Raycast({-5, 0.9f, -5}, {0, 0, 1}, hit, 20)) << "nothing left where they started";
}

// A shot fired between steps meets a hit box where its bone is now, whether the bone or the body above it
// moved, and a query that ignores triggers never meets it.
TEST_F(BodyTest, QueryOnlyHitBoxesAreWhereTheirTransformsAreBetweenSteps) {
    SceneObject* body = SceneObject::Create("Body");
    body->AddComponent<Rigidbody>()->SetKinematic(true);
    SceneObject* bone = Box("Bone", {0, 1, 0}, {0.5f, 0.5f, 0.5f}, 0, true);
    bone->transform().SetParent(&body->transform());
    bone->GetComponent<Collider>()->SetQueryOnly(true);
    auto* second = bone->AddComponent<SphereCollider>();  // a second hit shape on the same bone
    second->SetRadius(0.1f);
    second->SetTrigger(true);
    second->SetQueryOnly(true);
    // The only step in this test. Whatever the queries below find has to come from the transforms
    // as they are at the moment of asking.
    Step();
    const auto hitsAt = [](float x) {
        RaycastHit hit;
        return Physics::Raycast({x, 1, -5}, {0, 0, 1}, hit, 20);
    };
    EXPECT_TRUE(hitsAt(0));

    struct Move {
        const char* what;
        std::function<void()> move;
        float x;
    };
    // x is the expected world position, and the moves build on each other: the bone at local 3
    // under a body at 0 is at 3; the body moved to 4 puts it at 4 + 3 = 7; the bone at local -2 is
    // then at 4 - 2 = 2.
    const Move moves[] = {
        {"the bone", [&] { bone->transform().SetLocalPosition({3, 1, 0}); }, 3},
        {"the body above it", [&] { body->transform().SetPosition({4, 0, 0}); }, 7},
        {"the bone, after a query that saw nothing move", [&] { bone->transform().SetLocalPosition({-2, 1, 0}); }, 2},
    };
    for (const Move& m : moves) {
        m.move();
        EXPECT_TRUE(hitsAt(m.x)) << m.what;
        // The second query finds nothing moved since the first. It must give the same answer, and
        // it must not keep the next move from being noticed.
        EXPECT_TRUE(hitsAt(m.x)) << m.what << ", asked twice";
    }
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({2, 1, -5}, {0, 0, 1}, hit, 20, LayerMask::DefaultRaycastLayers,
                                  QueryTriggerInteraction::Ignore));

    // One of the two shapes goes; the other still follows the bone.
    bone->GetComponent<BoxCollider>()->SetEnabled(false);
    // The body is still at x = 4, so the bone is now at 4 - 6 = -2. With the box disabled, only
    // the sphere of radius 0.1 can answer there, and nothing may be left at 2.
    bone->transform().SetLocalPosition({-6, 1, 0});
    EXPECT_TRUE(hitsAt(-2));
    EXPECT_FALSE(hitsAt(2));
}

// More hit boxes than the sync looks ahead, each in a column of its own: as some leave (disabled between
// two queries, or destroyed) and others join, every box left is met where its own bone is now and nowhere
// else, and one whose bone goes somewhere not finite stays where it was and is named once.
TEST_F(BodyTest, QueryOnlyHitBoxesFollowTheirOwnBonesAsOthersComeAndGo) {
    LogCapture log;
    std::vector<SceneObject*> bones;        // bone i stands in the column x = 2i
    std::map<SceneObject*, float> depthOf;  // the boxes left, by the depth (z) they should be met at
    const auto addBone = [&] {
        const int i = static_cast<int>(bones.size());
        SceneObject* bone = Box("Bone" + std::to_string(i), {2.f * float(i), 1, 0}, {0.5f, 0.5f, 0.5f}, 0, true);
        bone->GetComponent<Collider>()->SetQueryOnly(true);
        bones.push_back(bone);
        depthOf[bone] = 0;
    };
    // No step follows, so the first round already relies on queries alone to place boxes that the
    // simulation has not yet stepped with.
    for (int i = 0; i < 24; ++i) addBone();
    const auto metAt = [](int column, float z) -> Collider* {
        RaycastHit hit;
        return Physics::Raycast({2.f * float(column), 10, z}, {0, -1, 0}, hit, 20) ? hit.collider : nullptr;
    };
    const auto columnOf = [&](SceneObject* bone) {
        return static_cast<int>(std::find(bones.begin(), bones.end(), bone) - bones.begin());
    };
    SceneObject* stuck = nullptr;
    std::vector<std::pair<int, float>> vacated;  // where nothing should be met any more
    // The depth is read before the entry is erased, so the place the box leaves is checked to be
    // empty in the same round.
    const auto leave = [&](int i) {
        vacated.emplace_back(i, depthOf[bones[static_cast<std::size_t>(i)]]);
        depthOf.erase(bones[static_cast<std::size_t>(i)]);
    };
    const auto moveAll = [&](float z) {
        for (auto& [bone, depth] : depthOf) {
            // The stuck bone keeps its entry and its old depth, so the checks go on expecting its
            // box at the last finite place. Moving it here would also replace the position that is
            // not finite.
            if (bone == stuck) continue;
            vacated.emplace_back(columnOf(bone), depth);
            depth = z;
            bone->transform().SetPosition({2.f * float(columnOf(bone)), 1, z});
        }
    };

    struct Round {
        const char* what;
        std::function<void()> change;
    };
    const Round rounds[] = {
        {"every bone moved", [&] { moveAll(1); }},
        {"one in the middle disabled after a query",
         [&] {
             // The result does not matter. The query makes the sync run just before a box drops
             // out, with no step in between to tidy up.
             metAt(0, 1);
             bones[10]->GetComponent<Collider>()->SetEnabled(false);
             leave(10);
             moveAll(2);
         }},
        {"the first and the last destroyed, two joined",
         [&] {
             // These are the two ends of the original 24. Their entries in bones stay, so the
             // newcomers get columns 24 and 25. The step lets the destruction take effect before
             // they join.
             for (int i : {0, 23}) {
                 Object::Destroy(bones[static_cast<std::size_t>(i)]);
                 leave(i);
             }
             Step();
             addBone();
             addBone();
             moveAll(3);
         }},
        {"one bone not finite",
         [&] {
             // Set before moveAll so that the bone is left out. Its box was last at depth 3, and
             // that is where this round and the next expect to meet it.
             stuck = bones[5];
             stuck->transform().SetPosition({std::nanf(""), 1, 0});
             moveAll(4);
         }},
        {"it again, the others on",
         [&] {
             // A different y makes this a fresh change of the transform that is again not finite.
             // The box must still stay put, and the error count at the end must still be 1.
             stuck->transform().SetPosition({std::nanf(""), 2, 0});
             moveAll(5);
         }},
    };
    for (const Round& round : rounds) {
        round.change();
        for (const auto& [bone, depth] : depthOf)
            EXPECT_EQ(metAt(columnOf(bone), depth), bone->GetComponent<Collider>()) << round.what << ": " << bone->name();
        for (const auto& [column, z] : vacated)
            EXPECT_EQ(metAt(column, z), nullptr) << round.what << ": something left in column " << column << " at " << z;
        vacated.clear();
    }
    EXPECT_EQ(log.Count("[Bone5]", LogLevel::Error), 1u);
    EXPECT_EQ(log.Count("not finite", LogLevel::Error), 1u);
}

TEST_F(BodyTest, IgnoredPairsPassThroughEachOther) {
    SceneObject* ground = Ground();
    SceneObject* ghost = DynamicBox("Ghost", {0, 1, 0}, {1, 1, 1});
    SceneObject* solid = DynamicBox("Solid", {3, 1, 0}, {1, 1, 1});
    Physics::IgnoreCollision(*ghost->GetComponent<Collider>(), *ground->GetComponent<Collider>());
    // Asked with the two colliders swapped: ignoring a pair holds in both directions.
    EXPECT_TRUE(Physics::GetIgnoreCollision(*ground->GetComponent<Collider>(), *ghost->GetComponent<Collider>()));
    Step(50);
    EXPECT_LT(ghost->transform().position().y, -1);
    EXPECT_NEAR(solid->transform().position().y, 0.5f, 0.03f);
    // Queries still see an ignored collider.
    EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10));
    // Lifts an ignore that was never set on this pair, which must simply leave it not ignored.
    Physics::IgnoreCollision(*solid->GetComponent<Collider>(), *ground->GetComponent<Collider>(), false);
    EXPECT_FALSE(Physics::GetIgnoreCollision(*solid->GetComponent<Collider>(), *ground->GetComponent<Collider>()));
}

TEST_F(BodyTest, IgnoredLayersPassThroughEachOtherButNotABodyWithAnotherLayerToo) {
    constexpr int kFloor = 8, kGhosts = 9, kSolid = 10;
    Physics::IgnoreLayerCollision(kGhosts, kFloor);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(kFloor, kGhosts));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(kSolid, kFloor));
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40}, kFloor);
    SceneObject* ghost = DynamicBox("Ghost", {0, 1, 0}, {1, 1, 1});
    ghost->SetLayer(kGhosts);
    SceneObject* solid = DynamicBox("Solid", {3, 1, 0}, {1, 1, 1});
    solid->SetLayer(kSolid);
    // A body of a ghost box and a solid one still meets the floor.
    SceneObject* mixed = DynamicBox("Mixed", {-3, 1, 0}, {1, 1, 1});
    // Layers count per collider, not per body. The box on this object passes through the floor,
    // while the child's box on the solid layer holds the body up. Support is on one side only, so
    // the body can tip, and the check below asks for more than 0.3 and not for a flat rest at 0.5.
    mixed->SetLayer(kGhosts);
    SceneObject* part = SceneObject::Create("Part", &mixed->transform());
    part->SetLayer(kSolid);
    part->transform().SetLocalPosition({0, 0, 1});
    part->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    Step(50);
    EXPECT_LT(ghost->transform().position().y, -1);
    EXPECT_NEAR(solid->transform().position().y, 0.5f, 0.03f);
    EXPECT_GT(mixed->transform().position().y, 0.3f);
    EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10)) << "queries still see the floor";
    // Ignored after the fact: the resting pair parts.
    Physics::IgnoreLayerCollision(kSolid, kFloor);
    // The solid box is already lying on the floor when its layer becomes ignored, so the change
    // has to end an existing contact, not just prevent new ones.
    Step(50);
    EXPECT_LT(solid->transform().position().y, -1);
}

TEST_F(BodyTest, BadMassAndVelocityAreRefused) {
    LogCapture log;
    SceneObject* o = DynamicBox("Heavy", {0, 10, 0}, {1, 1, 1}, 3);
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetMass(0);
    rb->SetMass(-2);
    rb->SetVelocity({std::nanf(""), 0, 0});
    rb->AddForce({0, std::nanf(""), 0}, ForceMode::Impulse);
    EXPECT_EQ(rb->mass(), 3);
    // One error for each of the four calls above, naming the object. The mass stays at 3, and the
    // steps that follow show that no value that is not a number reached the simulation.
    EXPECT_EQ(log.Count("[Heavy]", LogLevel::Error), 4u);
    Step(5);
    EXPECT_TRUE(o->transform().position().IsFinite());
}

// A column of links standing on end, joined by limited joints, topples onto the ground.
TEST_F(BodyTest, JointChainFallsAndSettlesWithinItsLimits) {
    Ground();
    constexpr int kLinks = 5;
    std::vector<SceneObject*> links;
    std::vector<CharacterJoint*> joints;
    Rigidbody* previous = nullptr;
    for (int i = 0; i < kLinks; ++i) {
        SceneObject* link = SceneObject::Create("Link" + std::to_string(i));
        // A slight lean so it topples one way.
        const Quaternion lean = Quaternion::Euler(0, 0, 3);
        // The lean also turns the position, so the links lie on one straight tilted line and
        // neighbours start with no angle between them. Centres are 1 apart and boxes 0.8 long,
        // which leaves a gap of 0.2 with the anchor, 0.5 from either centre, in its middle.
        link->transform().SetPositionAndRotation(lean * Vector3{0, 0.6f + float(i), 0}, lean);
        link->AddComponent<BoxCollider>()->SetSize({0.2f, 0.8f, 0.2f});
        link->AddComponent<Rigidbody>();
        if (previous) {
            auto* joint = link->AddComponent<CharacterJoint>();
            joint->SetAnchor({0, -0.5f, 0});
            joint->SetAxis({0, 0, 1});  // twist about the axis it topples around
            joint->SetSwingAxis({1, 0, 0});
            joint->SetLowTwistLimit({-25, 0, 0});
            joint->SetHighTwistLimit({25, 0.2f, 0});
            joint->SetSwing1Limit({15, 0, 0});
            joint->SetSwing2Limit({15, 0, 0});
            joint->SetConnectedBody(previous);
            joints.push_back(joint);
        }
        links.push_back(link);
        previous = link->GetComponent<Rigidbody>();
    }
    const float startTop = links.back()->transform().position().y;
    float largestTwist = 0;
    for (int i = 0; i < 300; ++i) {
        Step();
        // Sampled after every step, because the largest twist comes during the fall and would be
        // missed at the end. The peak may overshoot the limit of 25 by 5 degrees; the angles at
        // rest only by 2.
        for (CharacterJoint* j : joints) largestTwist = std::max(largestTwist, std::fabs(j->CurrentAngles().x));
    }
    // It fell and settled.
    EXPECT_LT(links.back()->transform().position().y, startTop - 2);
    for (SceneObject* link : links) EXPECT_LT(link->GetComponent<Rigidbody>()->velocity().magnitude(), 0.05f);
    // The links stay joined, and no joint ever went far past its limits.
    for (int i = 1; i < kLinks; ++i) {
        // The same joint point seen from both links: the upper end of one and the lower end of the
        // next. Their distance is how far the joint has been pulled apart.
        const Vector3 end = links[i - 1]->transform().TransformPoint({0, 0.5f, 0});
        const Vector3 start = links[i]->transform().TransformPoint({0, -0.5f, 0});
        EXPECT_NEAR(Vector3::Distance(end, start), 0, 0.05f) << i;
    }
    EXPECT_LE(largestTwist, 25 + 5);
    for (CharacterJoint* j : joints) {
        const Vector3 a = j->CurrentAngles();
        EXPECT_LE(std::fabs(a.x), 25 + 2);
        EXPECT_LE(std::fabs(a.y), 15 + 2);
        EXPECT_LE(std::fabs(a.z), 15 + 2);
    }
}

TEST_F(BodyTest, JointLimitsAndAnchorsCanChangeWhileSimulating) {
    SceneObject* base = Box("Base", {0, 5, 0}, {0.2f, 0.2f, 0.2f});
    auto* baseBody = base->AddComponent<Rigidbody>();
    baseBody->SetKinematic(true);
    SceneObject* arm = Box("Arm", {0, 4, 0}, {0.2f, 1.6f, 0.2f});
    arm->AddComponent<Rigidbody>();
    auto* joint = arm->AddComponent<CharacterJoint>();
    joint->SetAnchor({0, 1, 0});
    joint->SetConnectedBody(baseBody);
    // The arm's anchor is 1 above its centre at y = 4, which is the base's centre at y = 5, so the
    // connected anchor worked out from the pose is 0.
    EXPECT_NEAR(joint->connectedAnchor().y, 0, 1e-3);  // configured from the pose
    joint->SetAutoConfigureConnectedAnchor(false);
    joint->SetConnectedAnchor({0, -0.5f, 0});
    for (float t = 0; t <= 1; t += 0.1f) {
        // Tightens the limit a little before each step, from 177 towards 20; at t = 0.5 it is
        // 98.5. The joint is live all the while and has to take each new value.
        joint->SetSwing1Limit({177 + (20 - 177) * t, 0, 0});
        Step();
    }
    Step(100);
    // The arm's anchor now sits half a metre below the base's centre.
    EXPECT_NEAR(arm->transform().TransformPoint({0, 1, 0}).y, 4.5f, 0.05f);
    // Back to automatic, the anchor is worked out from the present pose, in which the arm hangs at
    // -0.5 below the base, and does not return to the 0 of the first configuration.
    joint->SetAutoConfigureConnectedAnchor(true);
    Step(10);
    EXPECT_NEAR(joint->connectedAnchor().y, -0.5f, 0.05f);
}

TEST_F(BodyTest, JointBetweenKinematicBodiesWaitsUntilOneMoves) {
    Ground();
    SceneObject* upper = Box("UpperArm", {0, 2, 0}, {0.2f, 0.8f, 0.2f});
    auto* upperBody = upper->AddComponent<Rigidbody>();
    upperBody->SetKinematic(true);
    SceneObject* lower = Box("LowerArm", {0, 1, 0}, {0.2f, 0.8f, 0.2f});
    auto* lowerBody = lower->AddComponent<Rigidbody>();
    lowerBody->SetKinematic(true);
    lower->AddComponent<CharacterJoint>()->SetConnectedBody(upperBody);
    lower->GetComponent<CharacterJoint>()->SetAnchor({0, 0.5f, 0});
    Step(20);
    // Compared exactly: while both bodies are kinematic, the joint must not shift either of them
    // at all.
    EXPECT_EQ(lower->transform().position(), Vector3(0, 1, 0));
    // Animated while kinematic, then let go: it swings from the upper arm.
    upper->transform().SetPosition({1, 2, 0});
    lower->transform().SetPosition({1, 1, 0});
    Step();
    lowerBody->SetKinematic(false);
    lowerBody->SetVelocity({0, 0, 3});
    Step(100);
    EXPECT_TRUE(lower->transform().position().IsFinite());
    // The upper arm stays kinematic at (1, 2, 0), so the joint point stays at 1.5 in height while
    // the lower arm swings around it. The check is on that point, not on the arm's centre, which
    // is still moving.
    EXPECT_NEAR(Vector3::Distance(lower->transform().TransformPoint({0, 0.5f, 0}), {1, 1.5f, 0}), 0, 0.05f);
}

// Bones with only query-only hit boxes touch nothing while animated, and are not kept in step with their
// transforms then; once one of them is let go, the joint holds it to where the other is now.
TEST_F(BodyTest, JointBetweenAnimatedHitBoxBonesHoldsWhereTheAnimationLeftThem) {
    Ground();
    std::vector<SceneObject*> bones;
    for (const char* name : {"UpperArm", "LowerArm"}) {
        SceneObject* bone = Box(name, {0, bones.empty() ? 2.f : 1.f, 0}, {0.2f, 0.8f, 0.2f}, 0, true);
        bone->GetComponent<Collider>()->SetQueryOnly(true);
        bone->AddComponent<Rigidbody>()->SetKinematic(true);
        bones.push_back(bone);
    }
    auto* joint = bones[1]->AddComponent<CharacterJoint>();
    joint->SetConnectedBody(bones[0]->GetComponent<Rigidbody>());
    joint->SetAnchor({0, 0.5f, 0});
    // Thirty moves of 0.1 carry both bones from x = 0 to x = 3. A joint still holding to the poses
    // it was created with would pull the lower bone back towards x = 0 once it is released.
    for (int i = 1; i <= 30; ++i) {
        bones[0]->transform().SetPosition({0.1f * float(i), 2, 0});
        bones[1]->transform().SetPosition({0.1f * float(i), 1, 0});
        Step();
    }
    bones[1]->GetComponent<Collider>()->SetTrigger(false);
    bones[1]->GetComponent<Rigidbody>()->SetKinematic(false);
    bones[1]->GetComponent<Rigidbody>()->SetVelocity({0, 0, 3});
    for (int i = 0; i < 60; ++i) {
        bones[0]->transform().SetPosition({3, 2, 0.01f * float(i)});  // still animated
        Step();
    }
    // The upper bone ends at (3, 2, 0.59), the last z being 0.01 * 59, and the joint point is 0.5
    // below its centre. The lower bone has to have followed it there while swinging.
    EXPECT_NEAR(Vector3::Distance(bones[1]->transform().TransformPoint({0, 0.5f, 0}), {3, 1.5f, 0.59f}), 0, 0.06f);
}

// Bones kinematic with trigger colliders while alive; on death solid, simulated and thrown.
TEST_F(BodyTest, RagdollBonesSwitchFromAnimatedTriggersToSolidBodies) {
    Ground();
    SceneObject* character = SceneObject::Create("Character");
    character->transform().SetPosition({0, 1, 0});
    struct BoneLayout {
        const char* name;
        Vector3 local;
        bool colliderOnChild;
    };
    const BoneLayout layout[] = {{"Hips", {0, 0, 0}, false}, {"Spine", {0, 0.5f, 0}, false}, {"Head", {0, 0.5f, 0}, true}};
    std::vector<SceneObject*> bones;
    Transform* parent = &character->transform();
    for (const BoneLayout& part : layout) {
        SceneObject* bone = SceneObject::Create(part.name, parent);
        bone->transform().SetLocalPosition(part.local);
        SceneObject* holder = bone;
        // The head's collider sits on a child without a rigidbody, so it has to find its body by
        // going up to the bone. The check after the loop, repeated after the switch, covers this.
        if (part.colliderOnChild) holder = SceneObject::Create(std::string(part.name) + "_ColliderRotator", &bone->transform());
        auto* box = holder->AddComponent<BoxCollider>();
        box->SetSize({0.3f, 0.4f, 0.3f});
        box->SetTrigger(true);
        auto* rb = bone->AddComponent<Rigidbody>();
        rb->SetKinematic(true);
        if (!bones.empty()) {
            auto* joint = bone->AddComponent<CharacterJoint>();
            joint->SetConnectedBody(bones.back()->GetComponent<Rigidbody>());
            joint->SetAnchor({0, -0.25f, 0});
        }
        bones.push_back(bone);
        parent = &bone->transform();
    }
    Collider* head = bones[2]->transform().GetChild(0)->sceneObject().GetComponent<Collider>();
    EXPECT_EQ(head->attachedRigidbody(), bones[2]->GetComponent<Rigidbody>());

    // Alive: animation moves the bones; solid queries pass through them, trigger-aware ones see them.
    for (int i = 0; i < 10; ++i) {
        character->transform().SetPosition({float(i) * 0.05f, 1, 0});
        Step();
    }
    // The last move is 9 * 0.05 = 0.45. The rays below pass at y = 1.1, through the hips' box,
    // which spans 0.8 to 1.2.
    EXPECT_NEAR(bones[0]->transform().position().x, 0.45f, 1e-4);
    EXPECT_FALSE(Physics::Raycast({0.45f, 1.1f, -3}, {0, 0, 1}, 6, LayerMask::Everything, QueryTriggerInteraction::Ignore));
    EXPECT_TRUE(Physics::Raycast({0.45f, 1.1f, -3}, {0, 0, 1}, 6, LayerMask::Everything, QueryTriggerInteraction::Collide));

    // Dead, in the frame the animation carried the body on, before a step saw it there.
    character->transform().SetPosition({3, 1, 0});
    for (SceneObject* bone : bones) {
        // Hips and spine carry their collider themselves; for the head it is on the first child.
        SceneObject& holder = bone->GetComponent<Collider>() ? *bone : bone->transform().GetChild(0)->sceneObject();
        holder.GetComponent<Collider>()->SetTrigger(false);
        // The bodies were last stepped near x = 0.45, while their transforms are already at 3.
        // Each release must start from the transform, or the check on x below fails.
        bone->GetComponent<Rigidbody>()->SetKinematic(false);
        bone->GetComponent<Rigidbody>()->SetVelocity({0, 0, 4});
    }
    EXPECT_EQ(head->attachedRigidbody(), bones[2]->GetComponent<Rigidbody>());
    Step(200);
    for (SceneObject* bone : bones) {
        EXPECT_GT(bone->transform().position().z, 0.5f) << bone->name();  // carried along the velocity at death
        EXPECT_NEAR(bone->transform().position().x, 3, 0.6f) << bone->name();  // from where it died
        EXPECT_LT(bone->transform().position().y, 0.4f) << bone->name();  // lying on the ground
        // The boxes are 0.3 by 0.4 by 0.3, so a bone on the ground has its centre around 0.15 to
        // 0.2. The bounds rule out both one still propped up and one sunk into the ground.
        EXPECT_GT(bone->transform().position().y, 0.05f) << bone->name();
    }
    for (int i = 1; i < 3; ++i) {
        // Bones are 0.5 apart, so the joint point is 0.25 below a bone's centre and 0.25 above
        // that of its parent. The ragdoll must still be joined after the throw.
        const Vector3 joint = bones[i]->transform().TransformPoint({0, -0.25f, 0});
        const Vector3 onParent = bones[i - 1]->transform().TransformPoint({0, 0.25f, 0});
        EXPECT_NEAR(Vector3::Distance(joint, onParent), 0, 0.05f) << i;
    }
}

TEST_F(BodyTest, DisablingAndDestroyingPartsLeavesTheWorldSound) {
    Ground();
    SceneObject* crate = DynamicBox("Crate", {0, 2, 0}, {1, 1, 1});
    SceneObject* child = SceneObject::Create("Handle", &crate->transform());
    child->transform().SetLocalPosition({0, 0.7f, 0});
    child->AddComponent<SphereCollider>()->SetRadius(0.2f);
    Step(5);
    crate->GetComponent<Rigidbody>()->SetEnabled(false);  // its colliders become static where they stand
    EXPECT_EQ(PhysicsWorld::Current().bodyCount(), 0);
    // The ground, the crate's box and the handle's sphere. Enabling the rigidbody again takes the
    // last two back, which leaves the ground alone.
    EXPECT_EQ(PhysicsWorld::Current().staticColliderCount(), 3);
    crate->GetComponent<Rigidbody>()->SetEnabled(true);
    EXPECT_EQ(PhysicsWorld::Current().staticColliderCount(), 1);
    Object::Destroy(child);
    Step(100);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);
    Object::Destroy(crate);
    Step();
    EXPECT_EQ(PhysicsWorld::Current().bodyCount(), 0);
    // The ray ends at y = 0.8, short of the ground, so a hit could only come from something the
    // crate, whose top was at y = 1, had left behind.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 4.2f));
}

}  // namespace
}  // namespace Korvane::Engine::Testing
