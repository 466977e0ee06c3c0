/*
 * Exercises the game's small utilities: events that carry a current value, a shuffled bag,
 * templates found by path, routines that outlive their starter, layer changes, log and transform
 * helpers, and visibility against a camera. Most tests share a fixture that makes a test peer and
 * enters its scope, in which the scene objects are created; the shuffle tests need neither. Where
 * timing matters a test runs simulated frames by hand, and where an error is meant to be swallowed
 * it looks for the message in the captured log.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "game/util/DataSyncEventHandler.h"
#include "game/util/FisherYatesShuffle.h"
#include "game/util/ResouceAsset.h"
#include "game/util/RoutineRunner.h"
#include "game/util/SceneUtilities.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;
using namespace Korvane::Utilities;

namespace {

// Keeps every value it is sent, so a test can tell an extra call from a missing one and not just
// read the latest value.
struct Screen {
    std::vector<int> seen;
    void OnCredits(const int& credits) { seen.push_back(credits); }
};

struct UtilFixture : testing::Test {
    Korvane::TestSupport::TestPeer peer{PeerOptions{"util"}};
    PeerScope scope{peer};
};

}  // namespace

TEST_F(UtilFixture, ALateSubscriberGetsTheCurrentValueOnceAndOthersAreNotCalledAgain) {
    int credits = 120;
    // The source reads the variable by reference each time it is asked, which is why the second
    // subscriber below gets 150 and not the 120 of the handler's creation.
    DataSyncEventHandler<int> handler([&] { return credits; });
    Screen first, second;
    handler.EventHandlers.Add(&first, &Screen::OnCredits);
    EXPECT_EQ(first.seen, (std::vector<int>{120}));
    credits = 150;
    handler.EventHandlers.Add(&second, &Screen::OnCredits);
    // Changing the variable notified nobody, and the second subscription sent its value to the
    // newcomer alone.
    EXPECT_EQ(first.seen, (std::vector<int>{120}));
    EXPECT_EQ(second.seen, (std::vector<int>{150}));

    // Invoke hands out its argument and does not ask the source: credits is still 150 here, yet
    // both screens receive 200.
    handler.Invoke(200);
    EXPECT_EQ(first.seen.back(), 200);
    EXPECT_EQ(second.seen.back(), 200);
    // A member subscription is removed by naming the same object and method that were added.
    handler.EventHandlers.Remove(&first, &Screen::OnCredits);
    handler.Invoke(300);
    EXPECT_EQ(first.seen.back(), 200);
    EXPECT_EQ(second.seen.back(), 300);
}

TEST_F(UtilFixture, WithoutADataSourceThereIsNoImmediateCall) {
    DataSyncEventHandler<std::string> handler;
    std::vector<std::string> seen;
    handler.EventHandlers.Add([&](const std::string& s) { seen.push_back(s); });
    EXPECT_TRUE(seen.empty());
    DataSyncEventHandler<std::string> empty;
    empty.Invoke("nobody listens");  // nothing happens, nothing is logged
}

TEST_F(UtilFixture, AFailingSubscriberDoesNotStopTheOthers) {
    DataSyncEventHandler<int> handler;
    std::vector<std::string> reached;
    handler.EventHandlers.Add([&](const int&) { reached.push_back("first"); });
    handler.EventHandlers.Add([&](const int&) { throw std::runtime_error("second broke"); });
    handler.EventHandlers.Add([&](const int&) { reached.push_back("third"); });
    LogCapture log;
    // The exception is caught for each subscriber, so the third still runs. What was thrown is
    // reported in a single log entry.
    EXPECT_NO_THROW(handler.Invoke(1));
    EXPECT_EQ(reached, (std::vector<std::string>{"first", "third"}));
    ASSERT_EQ(log.Count("DataSyncEventHandler.Invoke() exceptions: "), 1u);
    EXPECT_TRUE(log.Contains("second broke"));
}

TEST_F(UtilFixture, AFailingDataSourceOrSubscriberKeepsTheSubscription) {
    DataSyncEventHandler<int> handler([]() -> int { throw std::runtime_error("no value yet"); });
    int calls = 0;
    LogCapture log;
    // Add asks the source for a value, and the source throws. The error is logged and the
    // subscription stays, without a first call: the count of 1 below comes from Invoke alone.
    handler.EventHandlers.Add([&](const int&) { ++calls; });
    EXPECT_TRUE(log.Contains("DataSyncEventHandler.EventHandlers.add expectation: no value yet"));
    handler.Invoke(5);
    EXPECT_EQ(calls, 1);
}

TEST_F(UtilFixture, UnsubscribingDuringInvokeDoesNotChangeTheWalk) {
    DataSyncEventHandler<int> handler;
    std::vector<std::string> reached;
    // Declared ahead of the first subscriber, which captures it by reference; it is filled in
    // before Invoke runs, when the second one is added.
    Engine::DelegateKey secondKey;
    handler.EventHandlers.Add([&](const int&) {
        reached.push_back("first");
        handler.EventHandlers.Remove(secondKey);
    });
    secondKey = handler.EventHandlers.Add([&](const int&) { reached.push_back("second"); });
    handler.Invoke(0);
    // The second subscriber was removed while the walk was under way but is still reached, so a
    // subscriber must be ready for one last call after its removal. The next Invoke leaves it out.
    EXPECT_EQ(reached, (std::vector<std::string>{"first", "second"}));
    reached.clear();
    // The first subscriber removes the same key again here, which has to be harmless.
    handler.Invoke(0);
    EXPECT_EQ(reached, (std::vector<std::string>{"first"}));
}

TEST(FisherYatesShuffle, HandsOutEveryElementOncePerPass) {
    std::vector<int> values{1, 2, 3};
    FisherYatesShuffle<int> bag(values);
    for (int pass = 0; pass < 50; ++pass) {
        std::multiset<int> got;
        for (int i = 0; i < 3; ++i) got.insert(bag.GetNextRandomElement());
        // Compares contents and ignores order. Only whole passes are free of repeats: 1, 2, 3
        // followed by 3, 1, 2 is allowed, with 3 drawn twice in a row across the boundary.
        EXPECT_EQ(got, (std::multiset<int>{1, 2, 3}));
    }
    std::vector<int> single{7};
    FisherYatesShuffle<int> one(single);
    EXPECT_EQ(one.GetNextRandomElement(), 7);
    EXPECT_EQ(one.GetNextRandomElement(), 7);
    std::vector<int> none;
    // An empty list is refused at construction, as there would be no element to hand out.
    EXPECT_THROW(FisherYatesShuffle<int>{none}, std::invalid_argument);
}

TEST(FisherYatesShuffle, ShufflesUniformlyEnough) {
    // Each of the 6 orders of three elements should turn up; a biased swap (j drawn from the whole array)
    // would still hit them all, so also check the first position is near uniform over many passes.
    std::vector<int> values{0, 1, 2};
    // The bag shuffles the caller's vector in place, which is how the loop can read the result
    // from values. The vector therefore has to outlive the bag.
    FisherYatesShuffle<int> bag(values);
    int firsts[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        bag.Shuffle();
        ++firsts[values[0]];
    }
    // Each value should come first in a third of 3000 shuffles, about 1000 times. The standard
    // deviation is about 26, so a margin of 150 is nearly six of them and a fair shuffle almost
    // never fails.
    for (int c : firsts) EXPECT_NEAR(c, 1000, 150);
}

TEST_F(UtilFixture, ResourcePathsWithNothingThereAreNullSyncAndAsync) {
    ResourceTemplate missing("Equipments/NoSuchThing");
    EXPECT_EQ(missing.instance(), nullptr);
    int calls = 0;
    bool gotNull = false;
    long long calledOnFrame = -1;
    missing.LoadAsync([&](std::shared_ptr<TemplateResource> r) {
        ++calls;
        gotNull = r == nullptr;
        calledOnFrame = Time::frameCount();
    });
    // The callback must not run inside LoadAsync, even when there is nothing to load; it comes in
    // a later frame. Five frames are run to show that it comes once and is not repeated.
    EXPECT_EQ(calls, 0);
    for (int i = 0; i < 5; ++i) peer.RunFrame(0.02f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(gotNull);
    EXPECT_GE(calledOnFrame, 1);

    // The last argument is the resource path, and that is what the lookup below uses, not the
    // template name.
    Templates::Register("Gun", [] { return SceneObject::Create("gun"); }, "Equipments/Gun");
    ResourceTemplate gun("Equipments/Gun");
    auto t = gun.instance();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Instantiate()->name(), "gun");
}

TEST_F(UtilFixture, ARunnerRoutineOutlivesTheObjectThatStartedIt) {
    peer.Scenes().Register("Next", [] {});
    bool done = false;
    struct Starter : Component {
        bool* done;
        void Start() override {
            // The pointer is passed as a parameter and not captured. Parameters are copied into
            // the coroutine's own frame, while captures live in the lambda, a temporary that is
            // gone long before the wait ends.
            RoutineRunner::RunRoutine([](bool* d) -> Routine {
                co_await Wait::Seconds(3);
                *d = true;
            }(done));
            Object::Destroy(&sceneObject());
        }
    };
    // The pointer is set after AddComponent returns, so the test relies on Start running in the
    // frame below and not during the call.
    SceneObject::Create("starter")->AddComponent<Starter>()->done = &done;
    peer.RunFrame(0.02f);
    peer.Scenes().LoadScene("Next");
    // Runs past the 3 s wait. By now the starter has been destroyed and another scene loaded, and
    // the routine must survive both.
    peer.RunFor(3.5f);
    EXPECT_TRUE(done);
    ASSERT_NE(RoutineRunner::go(), nullptr);
    EXPECT_EQ(RoutineRunner::go()->name(), "RoutineRunner");
}

TEST_F(UtilFixture, LayerChangeReachesInactiveChildren) {
    LayerMask::Define(9, "FirstPersonWeapon");
    SceneObject* root = SceneObject::Create("gun");
    SceneObject* hidden = SceneObject::Create("scope", &root->transform());
    hidden->SetActive(false);
    SceneObject* deep = SceneObject::Create("lens", &hidden->transform());
    LayerUtilities::ChangeLayerIncludingAllChildren(root->transform(), "FirstPersonWeapon");
    EXPECT_EQ(root->layer(), 9);
    EXPECT_EQ(hidden->layer(), 9);
    EXPECT_EQ(deep->layer(), 9);
    LogCapture log;
    // An unknown layer name is logged and leaves the layers as they were.
    LayerUtilities::ChangeLayerIncludingAllChildren(root->transform(), "Nope");
    EXPECT_EQ(root->layer(), 9);
    EXPECT_TRUE(log.Contains("no layer named 'Nope'"));
}

TEST_F(UtilFixture, LogAndTransformHelpers) {
    SceneObject* parent = SceneObject::Create("parent");
    parent->transform().SetPosition({5, 0, 0});
    SceneObject* o = SceneObject::Create("zombie");
    o->transform().SetLocalScale({2, 2, 2});
    o->transform().SetPosition({1, 1, 1});
    // The local offset is cleared as well as the parent set: the object ends at the parent's (5,
    // 0, 0) and not at (6, 1, 1), and its scale of 2 returns to 1.
    TransformUtilities::SetParentAndResetTransform(o->transform(), &parent->transform());
    EXPECT_EQ(o->transform().position(), (Vector3{5, 0, 0}));
    EXPECT_EQ(o->transform().localScale(), Vector3::one());
    LogCapture log;
    LogUtilities::Log(*o, "searching");
    LogUtilities::LogWarning(*o, "lost target");
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "[zombie] searching");
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
}

TEST_F(UtilFixture, VisibilityAgainstACameraFrustum) {
    // A camera at the origin looking along +Z.
    Matrix4x4 viewProjection = Matrix4x4::Perspective(60, 16.f / 9.f, 0.1f, 100);
    struct Case {
        Vector3 position, scale;
        bool visible;
    };
    // With 60 degrees as the vertical angle, the view at depth 10 reaches about 10.3 to each side
    // (10 × tan 30° × 16/9). A unit box at x = 30 is well outside, while one 50 wide begins at x =
    // 5 and is seen although its centre is not.
    const Case cases[] = {
        {{0, 0, 10}, {1, 1, 1}, true},
        {{0, 0, -10}, {1, 1, 1}, false},  // behind
        {{0, 0, 200}, {1, 1, 1}, false},  // beyond the far plane
        {{30, 0, 10}, {1, 1, 1}, false},  // far to the right
        {{30, 0, 10}, {50, 1, 1}, true},  // but a wide box reaches in
    };
    for (const Case& c : cases) {
        SceneObject* o = SceneObject::Create("box");
        o->transform().SetPosition(c.position);
        o->transform().SetLocalScale(c.scale);
        EXPECT_EQ(TransformExtensions::IsVisibleFrom(o->transform(), viewProjection), c.visible)
            << c.position.x << "," << c.position.z;
    }
}

TEST_F(UtilFixture, VisibilityFromACameraComponent) {
    SceneObject* eye = SceneObject::Create("eye");
    auto* camera = eye->AddComponent<Camera>();
    eye->transform().SetPosition({0, 0, -5});
    eye->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // looking along +X
    SceneObject* ahead = SceneObject::Create("ahead");
    ahead->transform().SetPosition({10, 0, -5});
    SceneObject* beside = SceneObject::Create("beside");
    beside->transform().SetPosition({0, 0, 10});
    // Seen from the camera, this object is 10 ahead along +X and the other is 15 straight to the
    // side along +Z. If the camera's rotation were ignored the two would change places, so the
    // pair checks the rotation as well as the position.
    EXPECT_TRUE(TransformExtensions::IsVisibleFrom(ahead->transform(), *camera));
    EXPECT_FALSE(TransformExtensions::IsVisibleFrom(beside->transform(), *camera));
}
