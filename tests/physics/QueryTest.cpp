/*
 * Runs ray, line, sphere-cast and overlap queries against small levels and checks which colliders
 * come back. Each QueryTest case gets its own peer and physics world from the fixture, whose scope
 * makes that peer current, so the static Physics calls act on that world alone. Several cases walk
 * a table in order over one world, so what a row changes or leaves behind matters to the next.
 * Moves made after a collider joined are followed by a sync or a step before the query that relies
 * on them. The last case builds its own two peers to show that their worlds are separate.
 */
#include <array>
#include <functional>

#include "tests/physics/PhysicsFixture.h"

namespace Korvane::Engine::Testing {
namespace {

using QueryTest = PhysicsFixture;

// Near is 2 deep around z = 5, so its front face is at z = 4. That gives the distance, the hit
// point and a normal facing back along the ray.
TEST_F(QueryTest, RaycastReportsTheFirstHit) {
    SceneObject* near = Box("Near", {0, 0, 5}, {2, 2, 2});
    Box("Far", {0, 0, 10}, {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
    EXPECT_EQ(hit.collider, near->GetComponent<Collider>());
    EXPECT_EQ(hit.transform, &near->transform());
    // Box adds no Rigidbody, so the hit has a collider and a transform but no body.
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_NEAR(hit.distance, 4, 1e-3);
    EXPECT_NEAR(hit.point.z, 4, 1e-3);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3);
    // 3.9 ends the ray 0.1 short of the face at 4. The next line looks the other way, where
    // nothing stands.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 3.9f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}, 100));
}

// The origin is the centre of Around, so the ray must leave that box without reporting it and go
// on to Beyond.
TEST_F(QueryTest, RaysIgnoreShapesTheyStartIn) {
    Box("Around", {0, 0, 0}, {2, 2, 2});
    SceneObject* beyond = Box("Beyond", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
    EXPECT_EQ(hit.transform, &beyond->transform());
}

TEST_F(QueryTest, LayerMasksSelectWhatIsHit) {
    struct Case {
        int layer;
        int mask;
        bool hits;
    };
    // The rows cover a mask that names the layer, one that names another, the empty mask, and the
    // default mask, which leaves out layer 2. Layer 31 tests the highest bit of a 32-bit mask,
    // combined with a second bit.
    const Case cases[] = {
        {0, LayerMask::Everything, true},        {8, LayerMask::Of(8), true},
        {8, LayerMask::Of(9), false},            {2, LayerMask::DefaultRaycastLayers, false},
        {31, LayerMask::Of(31) | 1, true},       {5, LayerMask::Nothing, false},
    };
    for (const Case& c : cases) {
        SceneObject* o = Box("Target", {0, 0, 5}, {1, 1, 1}, c.layer);
        EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10, c.mask), c.hits) << "layer " << c.layer;
        Collider* buffer[4];
        EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 5}, 1, buffer, c.mask), c.hits ? 1 : 0) << "layer " << c.layer;
        // All targets stand in the same place. One left active could answer a later row's ray or
        // raise its overlap count above 1.
        o->SetActive(false);
    }
}

TEST_F(QueryTest, TriggerPolicyDecidesWhetherTriggersCount) {
    Box("Trigger", {0, 0, 5}, {1, 1, 1}, 0, true);
    struct Case {
        QueryTriggerInteraction policy;
        bool globalHits;
        bool hits;
    };
    // Only UseGlobal follows the global setting. The Ignore and Collide rows set it to the
    // opposite of their expected result, so they pass only if the explicit policy wins.
    const Case cases[] = {
        {QueryTriggerInteraction::UseGlobal, true, true},  {QueryTriggerInteraction::UseGlobal, false, false},
        {QueryTriggerInteraction::Ignore, true, false},    {QueryTriggerInteraction::Collide, false, true},
    };
    for (const Case& c : cases) {
        Physics::SetQueriesHitTriggers(c.globalHits);
        EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10, LayerMask::Everything, c.policy), c.hits);
        Collider* buffer[2];
        // The sphere reaches z = 6 and the trigger's front face is at 4.5, so a count of 0 comes
        // from the policy, not from distance.
        EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 6, buffer, LayerMask::Everything, c.policy), c.hits ? 1 : 0);
    }
}

// A collider's layer and trigger setting may change after it joined the world: queries go by what they
// are now. Each change stays for the rows below it.
TEST_F(QueryTest, QueriesFollowLayerAndTriggerChangesMadeAfterJoining) {
    SceneObject* target = Box("Target", {0, 0, 5}, {1, 1, 1});
    auto* box = target->GetComponent<BoxCollider>();
    struct Case {
        const char* what;
        std::function<void()> change;
        int mask;
        bool hits;
    };
    const Case cases[] = {
        {"as it joined", [] {}, LayerMask::Of(0), true},
        {"moved to layer 8", [&] { target->SetLayer(8); }, LayerMask::Of(0), false},
        {"looked for on layer 8", [] {}, LayerMask::Of(8), true},
        {"made a trigger", [&] { box->SetTrigger(true); }, LayerMask::Of(8), false},
        {"solid again", [&] { box->SetTrigger(false); }, LayerMask::Of(8), true},
        {"back on layer 0", [&] { target->SetLayer(0); }, LayerMask::Of(8), false},
    };
    for (const Case& c : cases) {
        // Nothing is stepped or synced between the change and the two queries, so a layer or
        // trigger change has to count at once.
        c.change();
        // Triggers are ignored here, so the "made a trigger" row finds nothing although its mask
        // still matches layer 8.
        EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10, c.mask, QueryTriggerInteraction::Ignore), c.hits) << c.what;
        Collider* buffer[2];
        EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 5}, 1, buffer, c.mask, QueryTriggerInteraction::Ignore), c.hits ? 1 : 0)
            << c.what;
    }
}

// The wall is 0.2 thick around z = 5, so its near face is at 4.9. A line ending at 4.8 stops
// short, and a line of zero length has no direction and hits nothing.
TEST_F(QueryTest, LinecastStopsAtItsEnd) {
    Box("Wall", {0, 0, 5}, {4, 4, 0.2f});
    RaycastHit hit;
    EXPECT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 6}, hit));
    EXPECT_NEAR(hit.distance, 4.9f, 1e-3);
    EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 4.8f}));
    EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 0}));
}

TEST_F(QueryTest, OverlapBufferCapsAtItsSize) {
    // The crates form a grid with x from 0 to 3 and z from 0 to 2. The farthest centres are about
    // 1.8 from the probe at (1.5, 0, 1), well inside its radius of 5.
    for (int i = 0; i < 12; ++i) Box("Crate" + std::to_string(i), {float(i % 4), 0, float(i / 4)}, {0.5f, 0.5f, 0.5f});
    Box("Outside", {30, 0, 0}, {1, 1, 1});
    std::array<Collider*, 50> big{};
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({1.5f, 0, 1}, 5, big), 12);
    std::array<Collider*, 5> small{};
    small.fill(nullptr);
    // The result is the number written, not the number touched: 12 crates are in range, 5 fit, and
    // all 5 slots must be filled.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({1.5f, 0, 1}, 5, small), 5);
    for (Collider* c : small) EXPECT_NE(c, nullptr);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({1.5f, 0, 1}, 5, std::span<Collider*>{}), 0);
    // These run from z = 0 to 4.95 at x = -10, within 4 of the next probe, while the crates are
    // about 10 away. The vector form has no cap, so all 100 are expected.
    for (int i = 0; i < 100; ++i) Box("More" + std::to_string(i), {-10, 0, float(i) * 0.05f}, {0.2f, 0.2f, 0.2f});
    std::vector<Collider*> all;
    EXPECT_EQ(Physics::OverlapSphere({-10, 0, 2.5f}, 4, all), 100);
    EXPECT_EQ(all.size(), 100u);
}

TEST_F(QueryTest, OverlapTestsTheShapeNotItsBounds) {
    SceneObject* o = Box("Rotated", {0, 0, 0}, {1, 1, 1});
    // Turned by 45 degrees, the unit box reaches about 0.707 along x and z, and its sides follow
    // |x| + |z| = 0.707. The point (0.65, 0.65) lies inside the bounds but about 0.42 from the
    // nearest side, beyond the probe's 0.1.
    o->transform().SetRotation(Quaternion::Euler(0, 45, 0));
    // The turn came after the box joined, so it is synced before the queries.
    Physics::SyncTransforms();
    Collider* buffer[2];
    // The corner region of the bounding box that the rotated box does not fill.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0.65f, 0, 0.65f}, 0.1f, buffer), 0);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0.6f, 0, 0}, 0.1f, buffer), 1);
    // The top face is at y = 0.5 and the turn about y leaves it there; the probe reaches down to
    // 0.45.
    EXPECT_TRUE(Physics::CheckSphere({0, 0.55f, 0}, 0.1f));
}

TEST_F(QueryTest, BodyChildrenAreReportedAsThemselves) {
    SceneObject* body = SceneObject::Create("Body");
    body->AddComponent<Rigidbody>()->SetUseGravity(false);
    SceneObject* head = SceneObject::Create("Head", &body->transform());
    head->transform().SetLocalPosition({0, 0, 5});
    auto* headCollider = head->AddComponent<SphereCollider>();
    SceneObject* feet = SceneObject::Create("Feet", &body->transform());
    feet->transform().SetLocalPosition({0, 0, 8});
    // Feet stands on the same ray behind Head, so the raycast must pick the nearer of two
    // colliders that share one body.
    feet->AddComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
    EXPECT_EQ(hit.collider, headCollider);
    // The body is on the parent, yet the hit names the child's collider and the parent's
    // Rigidbody.
    EXPECT_EQ(hit.rigidbody, body->GetComponent<Rigidbody>());
    EXPECT_EQ(headCollider->attachedRigidbody(), body->GetComponent<Rigidbody>());
    Collider* buffer[4];
    ASSERT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 8}, 0.2f, buffer), 1);
    EXPECT_EQ(buffer[0]->sceneObject().name(), "Feet");
}

// A body's solid colliders are found where they are now: where the body moved, and where a rebuilt
// compound (another collider joining moves the centre of mass) put them; a layer or trigger change counts.
// Each change stays for the rows below it; the probes touch a face by 0.05 or miss it by 0.05.
TEST_F(QueryTest, OverlapsFollowABodysCollidersThroughRebuildsAndChanges) {
    SceneObject* body = SceneObject::Create("Body");
    // Kinematic, so that gravity does not pull the body away from the probes during the steps
    // between rows.
    body->AddComponent<Rigidbody>()->SetKinematic(true);
    SceneObject* near = SceneObject::Create("Near", &body->transform());
    near->transform().SetLocalPosition({0, 0, 3});
    near->AddComponent<BoxCollider>();
    struct Case {
        const char* what;
        std::function<void()> change;
        Vector3 probe;
        int mask;
        QueryTriggerInteraction triggers;
        const char* found;  // null: nothing
    };
    const auto ignore = QueryTriggerInteraction::Ignore, collide = QueryTriggerInteraction::Collide;
    const Case cases[] = {
        {"one collider, touched", [] {}, {0, 0, 3.55f}, LayerMask::Everything, ignore, "Near"},
        {"one collider, missed", [] {}, {0, 0, 3.65f}, LayerMask::Everything, ignore, nullptr},
        {"a second collider joins, touched",
         [&] {
             // Far mirrors Near, so the centre of mass moves from z = 3 to 0. Near's face must
             // still be at 3.5, which is why the 3.55 and 3.65 probes are repeated after this row.
             SceneObject* far = SceneObject::Create("Far", &body->transform());
             far->transform().SetLocalPosition({0, 0, -3});
             far->AddComponent<BoxCollider>();
         },
         {0, 0, 3.55f}, LayerMask::Everything, ignore, "Near"},
        {"a second collider joined, missed", [] {}, {0, 0, 3.65f}, LayerMask::Everything, ignore, nullptr},
        {"the second one, touched", [] {}, {0, 0, -3.55f}, LayerMask::Everything, ignore, "Far"},
        {"the body moved, touched", [&] { body->transform().SetPosition({2, 0, 0}); }, {2, 0, 3.55f},
         LayerMask::Everything, ignore, "Near"},
        {"the body moved, left behind", [] {}, {0, 0, 3.55f}, LayerMask::Everything, ignore, nullptr},
        {"moved to layer 8", [&] { near->SetLayer(8); }, {2, 0, 3.55f}, LayerMask::Of(0), ignore, nullptr},
        {"looked for on layer 8", [] {}, {2, 0, 3.55f}, LayerMask::Of(8), ignore, "Near"},
        {"made a trigger", [&] { near->GetComponent<BoxCollider>()->SetTrigger(true); }, {2, 0, 3.55f},
         LayerMask::Of(8), ignore, nullptr},
        {"a trigger, looked for with triggers", [] {}, {2, 0, 3.55f}, LayerMask::Of(8), collide, "Near"},
    };
    for (const Case& c : cases) {
        c.change();
        // A frame runs in every row, changed or not, so the body's move and any rebuild have been
        // taken in before the probe.
        Step();
        Collider* buffer[4];
        const int n = Physics::OverlapSphereNonAlloc(c.probe, 0.1f, buffer, c.mask, c.triggers);
        // This must stop the test on a mismatch, because the buffer has no initial value and the
        // name check below reads its first entry.
        ASSERT_EQ(n, c.found ? 1 : 0) << c.what;
        if (c.found) {
            EXPECT_EQ(buffer[0]->sceneObject().name(), c.found) << c.what;
        }
    }
}

TEST_F(QueryTest, MeshCollidersAreHitAndOverlapped) {
    SceneObject* o = SceneObject::Create("Floor");
    o->transform().SetPosition({0, 1, 0});
    // Two triangles share the diagonal from corner 0 to corner 2 and wind the same way, making a
    // flat 10 by 10 square. The object's position lifts it to y = 1.
    o->AddComponent<MeshCollider>()->SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 5, 1}, {0, -1, 0}, hit, 10));
    EXPECT_NEAR(hit.point.y, 1, 1e-3);
    // Either direction of the normal is accepted; only its being vertical matters.
    EXPECT_NEAR(std::fabs(hit.normal.y), 1, 1e-3);
    Collider* buffer[2];
    // From y = 1.4 the sphere reaches down to 0.9, through the surface at 1; from 1.6 it reaches
    // only 1.1.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 1.4f, 0}, 0.5f, buffer), 1);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 1.6f, 0}, 0.5f, buffer), 0);
}

TEST_F(QueryTest, SphereCastFindsWhatARayWouldMiss) {
    // The post spans x from 0.3 to 0.5. A ray along x = 0 misses it, while a sphere of radius 0.5
    // touches its near edge with its centre at about z = 4.5.
    Box("Post", {0.4f, 0, 5}, {0.2f, 2, 0.2f});
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10));
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, 10));
    EXPECT_EQ(hit.transform->sceneObject().name(), "Post");
    EXPECT_LT(hit.distance, 5);
}

TEST_F(QueryTest, MovedStaticCollidersAreSeenAfterSync) {
    SceneObject* door = Box("Door", {0, 0, 5}, {2, 2, 0.2f});
    // Moved after joining and without a Rigidbody. The two rays check that the old place is empty
    // and that the new one is filled.
    door->transform().SetPosition({10, 0, 5});
    Physics::SyncTransforms();
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10));
    EXPECT_TRUE(Physics::Raycast({10, 0, 0}, {0, 0, 1}, 10));
}

TEST_F(QueryTest, BadQueriesHitNothing) {
    // The target stands where the queries look, so their empty results come from the bad argument,
    // not from an empty world.
    Box("Target", {0, 0, 5}, {1, 1, 1});
    const float nan = std::nanf("");
    Collider* buffer[2];
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, {0, 0, 1}, 10));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, 10));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, nan));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, -1));
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 5}, nan, buffer), 0);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 5}, -1, buffer), 0);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, nan, 5}, 1, buffer), 0);
}

TEST_F(QueryTest, BadCollidersAreRefusedWithTheObjectsName) {
    LogCapture log;
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<Collider*(SceneObject*)> make;
    };
    // Each row gives one kind of bad input: a zero, negative or NaN dimension, a mesh with no
    // data, an index of 2 with only vertices 0 and 1, or a NaN position set before the collider is
    // added.
    const Case cases[] = {
        {"ZeroBox", [](SceneObject* o) { auto* c = o->AddComponent<BoxCollider>(); c->SetSize({0, 1, 1}); return c; }},
        {"NegativeBox", [](SceneObject* o) { auto* c = o->AddComponent<BoxCollider>(); c->SetSize({1, -1, 1}); return c; }},
        {"ZeroSphere", [](SceneObject* o) { auto* c = o->AddComponent<SphereCollider>(); c->SetRadius(0); return c; }},
        {"NaNCapsule", [nan](SceneObject* o) { auto* c = o->AddComponent<CapsuleCollider>(); c->SetHeight(nan); return c; }},
        {"EmptyMesh", [](SceneObject* o) { return o->AddComponent<MeshCollider>(); }},
        {"BadIndexMesh", [](SceneObject* o) { auto* c = o->AddComponent<MeshCollider>(); c->SetMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}); return c; }},
        {"NaNPosition", [nan](SceneObject* o) { o->transform().SetPosition({nan, 0, 0}); return o->AddComponent<BoxCollider>(); }},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that the count below belongs to this object alone.
        log.Clear();
        SceneObject* o = SceneObject::Create(c.name);
        Collider* collider = c.make(o);
        EXPECT_FALSE(collider->inWorld()) << c.name;
        EXPECT_GE(log.Count(std::string("[") + c.name + "]", LogLevel::Error), 1u) << c.name << "\n" << log.Dump();
    }
    // Refused colliders must leave nothing behind in the world's count either. The ray below
    // passes through the origin, where all but the NaN-positioned object stand.
    EXPECT_EQ(PhysicsWorld::Current().staticColliderCount(), 0);
    Step(5);  // the world keeps running
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 100));
}

TEST_F(QueryTest, ARefusedColliderJoinsOnceFixed) {
    SceneObject* o = SceneObject::Create("Late");
    o->transform().SetPosition({0, 0, 5});
    auto* box = o->AddComponent<BoxCollider>();
    {
        LogCapture quiet;
        box->SetSize({0, 0, 0});
    }
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10));
    // Setting a valid size is enough to join: the component is not added again and no frame is
    // run.
    box->SetSize({1, 1, 1});
    EXPECT_TRUE(box->inWorld());
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10));
}

TEST_F(QueryTest, StaticColliderWithNaNTransformKeepsItsPlace) {
    LogCapture log;
    SceneObject* o = Box("Drifter", {0, 0, 5}, {1, 1, 1});
    // The transform stays NaN for the rest of the test, while the collider keeps its last good
    // place at z = 5, where the final ray finds it.
    o->transform().SetPosition({std::nanf(""), 0, 0});
    Step();
    EXPECT_EQ(log.Count("[Drifter]", LogLevel::Error), 1u);
    Step(3);
    // The count is still 1 after three more steps, so the error is logged once and not every
    // frame.
    EXPECT_EQ(log.Count("[Drifter]", LogLevel::Error), 1u);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10));
}

}  // namespace
}  // namespace Korvane::Engine::Testing

namespace Korvane::Engine::Testing {
namespace {

// Uses plain TEST because it needs two peers and chooses the current one itself. Each block's
// scope ends before the next begins, so the same ray is asked first of the host's world, then of
// the client's.
TEST(PhysicsPeers, EachPeerHasItsOwnWorldAndScenesTakeTheirCollidersAlong) {
    PhysicsPeer host({"host"}), client({"client"});
    {
        PeerScope scope(host);
        host.Scenes().Register("Arena", [] {
            SceneObject::Create("Wall")->AddComponent<BoxCollider>()->SetSize({4, 4, 1});
        });
        host.Scenes().Register("Empty", [] {});
        host.Scenes().LoadScene("Arena");
        // A frame runs after each load and before the queries, so the test does not depend on a
        // load taking effect at once.
        host.RunFrame(0.02f);
        EXPECT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, 10));
    }
    {
        PeerScope scope(client);
        EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, 10));
    }
    PeerScope scope(host);
    host.Scenes().LoadScene("Empty");
    host.RunFrame(0.02f);
    EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, 10));
    // The count shows that the wall has left the world, not merely the path of the ray.
    EXPECT_EQ(PhysicsWorld::Current().staticColliderCount(), 0);
}

}  // namespace
}  // namespace Korvane::Engine::Testing
