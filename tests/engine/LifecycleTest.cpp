/*
 * Drives the engine core frame by frame and compares what comes out: hook order, component
 * lookups, messages, kept world poses, child order, scene loads, peer isolation and resources. In
 * the hook tests, recording components append to one shared journal; a test acts, runs a frame,
 * then takes the journal and compares it with an exact list. Calls such as SceneObject::Create
 * name no peer and work on the current one, so a PeerScope has to be open around them.
 * Destruction, scene loads, posted work and asynchronous loads wait for a frame, which is why
 * several tests check both before and after RunFrame.
 */
#include <unistd.h>
#include <fstream>
#include <thread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/CachedCast.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/RandomSeed.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"

using namespace Korvane::Engine;

namespace {

// Hook calls in the order they happened, as "who.what". Recorders share one journal, so the order
// between objects can be checked as well as the order within one.
struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& who, const std::string& what) { lines.push_back(who + "." + what); }
    // Hands over the lines and leaves the journal empty, so each expectation covers only what
    // happened since the previous Take. A bare call drops set-up noise before the part under test.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// Writes each of its lifecycle hooks to the journal under its id. It keeps a reference, so the
// journal has to live until the component's OnDestroy has run.
class Recorder : public Component {
public:
    Recorder(Journal& j, std::string id) : journal(j), id(std::move(id)) {}
    void Awake() override { journal.Add(id, "Awake"); }
    void OnEnable() override { journal.Add(id, "OnEnable"); }
    void Start() override { journal.Add(id, "Start"); }
    void Update() override { journal.Add(id, "Update"); }
    void LateUpdate() override { journal.Add(id, "LateUpdate"); }
    void FixedUpdate() override { journal.Add(id, "FixedUpdate"); }
    void OnDisable() override { journal.Add(id, "OnDisable"); }
    void OnDestroy() override { journal.Add(id, "OnDestroy"); }
    Journal& journal;
    std::string id;
};

// Members are built top to bottom and destroyed in reverse: the scope closes first, then the peer
// goes with its objects, and the journal last. Reordering them would leave OnDisable and OnDestroy
// writing to a dead journal.
struct PeerFixture : testing::Test {
    Journal journal;  // outlives the peer, whose objects still write to it when destroyed
    Peer peer{PeerOptions{"test"}};
    PeerScope scope{peer};
    // One frame of exactly one fixed step.
    void Frame() { peer.RunFrame(0.02f); }
};

using Lifecycle = PeerFixture;
using std::vector, std::string;

}  // namespace

// Traces the fixed-step remainder over three frames. 0.02 s is one step with nothing left; 0.01 s
// is too short and is carried; 0.05 s then makes 0.06 s, which is three steps. Update and
// LateUpdate still run once per frame, after the fixed steps.
TEST_F(Lifecycle, HooksRunInTheDocumentedOrder) {
    SceneObject* o = SceneObject::Create("a");
    o->AddComponent<Recorder>(journal, "a");
    // No frame has run yet: on an active object, Awake and OnEnable are called from within
    // AddComponent, while Start waits for the first frame.
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Awake", "a.OnEnable"}));
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    peer.RunFrame(0.01f);  // half a fixed step: no FixedUpdate
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Update", "a.LateUpdate"}));
    peer.RunFrame(0.05f);  // two and a half steps with the half carried over: three FixedUpdates
    EXPECT_EQ(journal.Take(), (vector<string>{"a.FixedUpdate", "a.FixedUpdate", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

// An object is active in the hierarchy only if it and its parents are switched on. Hooks fire when
// that combined state changes, not when the object's own flag does.
TEST_F(Lifecycle, ActivationChangesDisableAndEnableWithoutRepeatingAwakeOrStart) {
    SceneObject* parent = SceneObject::Create("p");
    SceneObject* child = SceneObject::Create("c", &parent->transform());
    parent->AddComponent<Recorder>(journal, "p");
    child->AddComponent<Recorder>(journal, "c");
    Frame();
    journal.Take();

    parent->SetActive(false);
    // One call reaches both objects, parent first. The child's own flag stays on, which the next
    // two checks tell apart from its state in the hierarchy.
    EXPECT_EQ(journal.Take(), (vector<string>{"p.OnDisable", "c.OnDisable"}));
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    Frame();
    EXPECT_TRUE(journal.Take().empty());

    child->SetActive(false);  // stays off when the parent comes back
    parent->SetActive(true);
    // The child was switched off while its parent was already off, so that call wrote nothing, and
    // the parent's return brings back the parent alone.
    EXPECT_EQ(journal.Take(), (vector<string>{"p.OnEnable"}));
    child->SetActive(true);
    EXPECT_EQ(journal.Take(), (vector<string>{"c.OnEnable"}));

    auto* r = child->GetComponent<Recorder>();
    r->SetEnabled(false);
    // Repeating the current state does nothing: the journal holds one OnDisable for the two calls.
    r->SetEnabled(false);
    EXPECT_EQ(journal.Take(), (vector<string>{"c.OnDisable"}));
    Frame();
    // Only the child's component is disabled here, its object is still active. No Start shows up
    // for the parent either, as that ran in the first frame.
    EXPECT_EQ(journal.Take(), (vector<string>{"p.FixedUpdate", "p.Update", "p.LateUpdate"}));
}

// Only the Update hooks, so that the journal shows the order of one walk.
class UpdateRecorder : public Component {
public:
    UpdateRecorder(Journal& j, std::string id) : journal(j), id(std::move(id)) {}
    void Update() override {
        journal.Add(id, "Update");
        // Runs after the entry is written, in the middle of the peer's walk over the components,
        // so a test can enable or disable others at that exact point. An empty function is
        // skipped.
        if (onUpdate) onUpdate();
    }
    Journal& journal;
    std::string id;
    std::function<void()> onUpdate;
};

// The place in the walk is fixed when a component is added. Toggling a component, or the object
// that owns it, takes it out of the calls without giving up that place.
TEST_F(Lifecycle, UpdatesRunInTheOrderAddedWhateverEnablesThemWhen) {
    SceneObject* o = SceneObject::Create("o");
    auto* a = o->AddComponent<UpdateRecorder>(journal, "a");
    auto* b = o->AddComponent<UpdateRecorder>(journal, "b");
    SceneObject* other = SceneObject::Create("other");
    auto* c = other->AddComponent<UpdateRecorder>(journal, "c");
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Update", "b.Update", "c.Update"}));

    // Disabled or inactive: not called; enabled again: back in its place, not at the end.
    a->SetEnabled(false);
    other->SetActive(false);
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"b.Update"}));
    other->SetActive(true);
    a->SetEnabled(true);
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Update", "b.Update", "c.Update"}));

    // During a walk: one disabled ahead is skipped at once; one enabled behind waits for the next frame;
    // one enabled ahead runs in its place.
    b->onUpdate = [&] {
        c->SetEnabled(false);
        a->SetEnabled(true);
    };
    // The walk starts with a off and c on. When b runs, it switches c off ahead of the walk and a
    // on behind it, so b is the only one called in this frame.
    a->SetEnabled(false);
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"b.Update"}));
    b->onUpdate = [&] { c->SetEnabled(true); };
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Update", "b.Update", "c.Update"}));

    // Destroyed: gone from the walk for good.
    Object::Destroy(b);
    // This frame carries out the destruction and its journal is dropped. The frame after it shows
    // the walk that remains, with a and c in their old order.
    Frame();
    journal.Take();
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Update", "c.Update"}));
}

// Adding a component to an inactive object runs none of its hooks, not even Awake. The first
// activation runs Awake and OnEnable at once, and Start follows in the next frame.
TEST_F(Lifecycle, ComponentsOfAnInactiveObjectWakeOnFirstActivation) {
    SceneObject* o = SceneObject::Create("a");
    o->SetActive(false);
    o->AddComponent<Recorder>(journal, "a");
    Frame();
    EXPECT_TRUE(journal.Take().empty());
    o->SetActive(true);
    EXPECT_EQ(journal.Take(), (vector<string>{"a.Awake", "a.OnEnable"}));
    Frame();
    EXPECT_EQ(journal.Take().front(), "a.Start");
}

// The object asks for its own destruction during Update. The request covers the child too, yet
// both stay usable until the frame has finished, LateUpdate included.
TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    class SelfDestroying : public Component {
    public:
        explicit SelfDestroying(Journal& j) : journal(j) {}
        void Update() override {
            Object::Destroy(&sceneObject());
            journal.Add("s", "destroy requested");
            still = sceneObject().name();  // still usable for the rest of the frame
        }
        void OnDestroy() override { journal.Add("s", "OnDestroy"); }
        Journal& journal;
        std::string still;
    };
    SceneObject* o = SceneObject::Create("doomed");
    SceneObject* child = SceneObject::Create("child", &o->transform());
    // Added before the self-destroying component, so the child's Update is journaled ahead of the
    // request, although its object sits below the other one.
    child->AddComponent<Recorder>(journal, "c");
    auto* s = o->AddComponent<SelfDestroying>(journal);
    // These references turn false once their target is destroyed. The raw pointers o and child
    // don't, and must not be followed after the frame.
    Ref<SceneObject> ref(o);
    Ref<Recorder> childRef(child->GetComponent<Recorder>());
    journal.Take();

    Frame();
    // c.LateUpdate comes after the request, which shows that nothing was torn down in mid-frame.
    // Teardown then goes from the parent down: s.OnDestroy first, then OnDisable and OnDestroy of
    // the child's recorder.
    EXPECT_EQ(journal.Take(), (vector<string>{"c.Start", "c.FixedUpdate", "c.Update", "s.destroy requested",
                                              "c.LateUpdate", "s.OnDestroy", "c.OnDisable", "c.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_TRUE(peer.scene().objects().empty());
    (void)s;
}

// Destroying a component works in two stages: lookups stop finding it immediately, while OnDisable
// and OnDestroy wait for the end of the frame. No Start or Update is journaled in that frame,
// though the component had never been started.
TEST_F(Lifecycle, DestroyingOneComponentKeepsTheObject) {
    SceneObject* o = SceneObject::Create("a");
    auto* r = o->AddComponent<Recorder>(journal, "a");
    journal.Take();
    Object::Destroy(r);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);  // gone from lookups at once
    Frame();
    EXPECT_EQ(journal.Take(), (vector<string>{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_TRUE(o->components().empty());
    EXPECT_EQ(peer.scene().objects().size(), 1u);
}

// Awake normally runs inside AddComponent, which here would be before Wanted exists. Instantiate
// holds it back until the builder has returned, so a component may look up its siblings whatever
// the order they were added in.
TEST_F(Lifecycle, TemplateComponentsWakeAfterTheWholeTreeIsBuilt) {
    struct Wanted : Component {};
    struct Seeker : Component {
        Wanted* found = nullptr;
        void Awake() override { found = sceneObject().GetComponent<Wanted>(); }
    };
    Templates::Register("seeker", [] {
        SceneObject* root = SceneObject::Create("seeker");
        root->AddComponent<Seeker>();  // added before what it looks for
        root->AddComponent<Wanted>();
        return root;
    });
    // The position is given to the root the builder returned.
    SceneObject* made = Templates::Instantiate("seeker", {1, 2, 3});
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetComponent<Seeker>()->found, nullptr);
    EXPECT_EQ(made->transform().position(), (Vector3{1, 2, 3}));

    LogCapture log;
    // An unknown name is no exception: the caller gets null and the log names the template.
    EXPECT_EQ(Templates::Instantiate("missing"), nullptr);
    EXPECT_TRUE(log.Contains("no template named 'missing'"));
}

// IHandler doesn't derive from Component, so the lookup has to go by what an object really is and
// cross over to its other base class.
TEST_F(Lifecycle, GetComponentFindsInterfaces) {
    struct IHandler {
        virtual ~IHandler() = default;
        virtual int Handle() = 0;
    };
    struct Impl : Component, IHandler {
        int Handle() override { return 7; }
    };
    SceneObject* o = SceneObject::Create("a");
    SceneObject* child = SceneObject::Create("b", &o->transform());
    child->AddComponent<Impl>();
    // GetComponent looks at the object alone. The handler sits on the child, so only the
    // InChildren form finds it from the parent.
    EXPECT_EQ(o->GetComponent<IHandler>(), nullptr);
    ASSERT_NE(o->GetComponentInChildren<IHandler>(), nullptr);
    EXPECT_EQ(o->GetComponentInChildren<IHandler>()->Handle(), 7);
    EXPECT_NE(child->GetComponentInParent<IHandler>(), nullptr);
    // A reference held through the interface also has to notice that the component behind it is
    // destroyed, although IHandler knows nothing of components.
    Ref<IHandler> ref(child->GetComponent<IHandler>());
    EXPECT_TRUE(ref);
    Object::Destroy(child);
    Frame();
    EXPECT_FALSE(ref);
}

// A cast remembered per target type alone would be wrong: ISecond follows IFirst in Both but comes
// straight after Component in SecondOnly, so the adjustment depends on the object's real class
// too. dynamic_cast gives the answer to match, including null where the class lacks the interface.
TEST_F(Lifecycle, RememberedCastsFindTheRightPartOfEachObject) {
    // Interfaces at different offsets in different classes, each class asked for twice, so the second
    // answer comes from what the first remembered.
    struct IFirst {
        virtual ~IFirst() = default;
        int first = 1;
    };
    struct ISecond {
        virtual ~ISecond() = default;
        int second = 2;
    };
    struct Both : Component, IFirst, ISecond {};
    struct SecondOnly : Component, ISecond {};
    struct DerivedBoth : Both {
        double extra = 0;
    };
    SceneObject* o = SceneObject::Create("a");
    // Two components of each class, in turn, so that neighbouring queries switch class and a
    // result remembered for one can't pass for another.
    std::vector<Component*> components{o->AddComponent<Both>(), o->AddComponent<SecondOnly>(), o->AddComponent<DerivedBoth>(),
                                       o->AddComponent<Both>(), o->AddComponent<SecondOnly>(), o->AddComponent<DerivedBoth>()};
    for (int round = 0; round < 2; ++round)
        for (Component* c : components) {
            EXPECT_EQ(CachedCast<IFirst>(c), dynamic_cast<IFirst*>(c));
            EXPECT_EQ(CachedCast<ISecond>(c), dynamic_cast<ISecond*>(c));
            EXPECT_EQ(CachedCast<Both>(c), dynamic_cast<Both*>(c));
            EXPECT_EQ(CachedCast<const ISecond>(static_cast<const Component*>(c)), dynamic_cast<const ISecond*>(c));
        }
    // All six components have ISecond. IFirst is missing from the two SecondOnly, which leaves
    // four.
    EXPECT_EQ(o->GetComponents<ISecond>().size(), 6u);
    EXPECT_EQ(o->GetComponents<IFirst>().size(), 4u);
    EXPECT_EQ(CachedCast<IFirst>(static_cast<Component*>(nullptr)), nullptr);
}

// Handlers are registered by name in Awake, so they are in place as soon as AddComponent returns.
// SendMessage reports whether a handler of that name exists, not whether the argument suited it.
TEST_F(Lifecycle, NamedMessagesReachRegisteredHandlers) {
    struct Target : Component {
        float damage = 0;
        int idles = 0;
        void Awake() override {
            OnMessage<float>("OnDamage", [this](float d) { damage += d; });
            OnMessage("OnEnterIdle", [this] { ++idles; });
        }
    };
    SceneObject* o = SceneObject::Create("target");
    auto* t = o->AddComponent<Target>();
    EXPECT_TRUE(o->SendMessage("OnDamage", 40.f));
    EXPECT_TRUE(o->SendMessage("OnEnterIdle"));
    EXPECT_FALSE(o->SendMessage("Unknown"));
    LogCapture log;
    // Returns true because a handler is registered under the name, but the value is refused rather
    // than converted: damage stays at the 40 of the first message.
    EXPECT_TRUE(o->SendMessage("OnDamage", 40));  // an int is not a float: logged, not applied
    EXPECT_EQ(t->damage, 40.f);
    EXPECT_EQ(t->idles, 1);
    EXPECT_TRUE(log.Contains("wrong type"));
}

TEST_F(Lifecycle, AThrowingHookIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    // Added first, so its Update throws before the recorder's turn comes. If the exception ended
    // the walk, r.Update would be missing from the journal.
    SceneObject::Create("t")->AddComponent<Thrower>();
    SceneObject::Create("r")->AddComponent<Recorder>(journal, "r");
    LogCapture log;
    Frame();
    EXPECT_TRUE(log.Contains("Thrower.Update on 't' failed: boom"));
    EXPECT_NE(std::find(journal.lines.begin(), journal.lines.end(), "r.Update"), journal.lines.end());
}

// World poses are kept between changes: each change above a transform shows in it, and its pose version
// moves exactly when its world pose may have.
TEST_F(Lifecycle, KeptWorldPosesFollowEveryChangeAbove) {
    Transform& a = SceneObject::Create("a")->transform();
    Transform& b = SceneObject::Create("b", &a)->transform();
    Transform& c = SceneObject::Create("c", &b)->transform();
    Transform& other = SceneObject::Create("other")->transform();
    // With b and c each one unit along z from their parent, c starts at z = 2.
    b.SetLocalPosition({0, 0, 1});
    c.SetLocalPosition({0, 0, 1});
    EXPECT_NEAR(c.position().z, 2, 1e-5);
    struct Step {
        const char* what;
        std::function<void()> change;
        Vector3 expected;  // c's world position after it
    };
    // The changes build on each other, so their order matters. With a at x = 5, turning b by 90°
    // swings c's offset from +z to +x: (5,0,1) plus (1,0,0) gives (6,0,1). Doubling a's scale puts
    // b at z = 2 and c two units beside it, at (7,0,2). The detached b keeps that scale, so moving
    // it to the origin leaves c at (2,0,0).
    const Step steps[] = {
        {"grandparent moved", [&] { a.SetPosition({5, 0, 0}); }, {5, 0, 2}},
        {"parent turned", [&] { b.SetLocalRotation(Quaternion::Euler(0, 90, 0)); }, {6, 0, 1}},
        {"grandparent scaled", [&] { a.SetLocalScale({2, 2, 2}); }, {7, 0, 2}},
        {"parent re-parented, world kept", [&] { b.SetParent(&other); }, {7, 0, 2}},
        {"new grandparent moved", [&] { other.SetPosition({0, 3, 0}); }, {7, 3, 2}},
        {"parent detached, world kept", [&] { b.SetParent(nullptr); }, {7, 3, 2}},
        {"parent moved", [&] { b.SetPosition({0, 0, 0}); }, {2, 0, 0}},
    };
    for (const Step& step : steps) {
        std::uint32_t before = c.poseVersion();
        step.change();
        // Holds for the two steps that keep the world pose as well: the version says that the pose
        // may have changed, not that it did.
        EXPECT_NE(c.poseVersion(), before) << step.what;
        // Reading the position also makes c's kept pose fresh again. A stale transform isn't told
        // of further changes above it, so without this read the version might not move in the next
        // step.
        Vector3 p = c.position();
        EXPECT_NEAR(p.x, step.expected.x, 1e-4) << step.what;
        EXPECT_NEAR(p.y, step.expected.y, 1e-4) << step.what;
        EXPECT_NEAR(p.z, step.expected.z, 1e-4) << step.what;
    }
    std::uint32_t still = c.poseVersion();
    other.SetPosition({9, 9, 9});  // no longer above c
    (void)c.position();
    EXPECT_EQ(c.poseVersion(), still);
    // b is directly above c, so a real change here would move c's version. Setting the values it
    // already has must not count as one.
    b.SetLocalPositionAndRotation(b.localPosition(), b.localRotation());  // what it already is
    a.SetLocalScale(a.localScale());
    EXPECT_EQ(c.poseVersion(), still);
}

// A move reaches every transform below whose pose was read since it last changed, each once, however wide
// the tree; one not read since stops the news, as everything below it is stale already.
TEST_F(Lifecycle, AMoveTellsEveryFreshTransformBelowOnce) {
    Transform& root = SceneObject::Create("root")->transform();
    // Shared by the grandchildren and leaves registered below, and raised once for each of them
    // that is told of a change. The root and the children aren't registered.
    std::uint32_t counted = 0;
    struct Branch {
        Transform* child;
        Transform* grandchild;
        std::vector<Transform*> leaves;
    };
    std::vector<Branch> branches;
    // Wider than a level of the walk holds, with a few branches a level deeper.
    for (int i = 0; i < 150; ++i) {
        Branch b;
        b.child = &SceneObject::Create("child", &root)->transform();
        b.child->SetLocalPosition({static_cast<float>(i), 0, 0});
        b.grandchild = &SceneObject::Create("grandchild", b.child)->transform();
        b.grandchild->SetLocalPosition({0, 1, 0});
        b.grandchild->SetPoseChangeCounter(&counted);
        // The condition on i gives leaves to every tenth branch only: 15 of the 150 branches, with
        // three leaves each.
        for (int k = 0; i % 10 == 0 && k < 3; ++k) {
            b.leaves.push_back(&SceneObject::Create("leaf", b.grandchild)->transform());
            b.leaves.back()->SetLocalPosition({0, 0, static_cast<float>(k + 1)});
            b.leaves.back()->SetPoseChangeCounter(&counted);
        }
        branches.push_back(std::move(b));
    }
    // Reading a pose brings the transforms above it up to date too, so the child needs no read of
    // its own. The grandchild is read by itself for the branches without leaves.
    const auto read = [](const Branch& b) {
        for (const Transform* t : b.leaves) (void)t->position();
        (void)b.grandchild->position();
    };
    // Flattens the tree in a fixed order: child, grandchild, then leaves, branch by branch. The
    // second half of the test steps through the list by that order, so the two have to change
    // together.
    const auto versions = [&] {
        std::vector<std::uint32_t> v;
        for (const Branch& b : branches) {
            v.push_back(b.child->poseVersion());
            v.push_back(b.grandchild->poseVersion());
            for (const Transform* t : b.leaves) v.push_back(t->poseVersion());
        }
        return v;
    };

    for (const Branch& b : branches) read(b);
    std::vector<std::uint32_t> before = versions();
    // Placing the transforms may have raised the counter already. Only the coming move is to be
    // counted.
    counted = 0;
    root.SetPosition({0, 0, 10});
    std::vector<std::uint32_t> after = versions();
    ASSERT_EQ(after.size(), before.size());
    // Exactly one more, not merely different: a transform reached twice by the same move would
    // fail here.
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 1) << "transform " << i;
    // 150 grandchildren and 45 leaves, 195 in all.
    EXPECT_EQ(counted, 150u + 15u * 3u);
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const Branch& b = branches[i];
        // Compared exactly, as these are sums of small whole numbers, which floats hold without
        // error. The reads also make the branches fresh again for the next part.
        EXPECT_EQ(b.grandchild->position(), (Vector3{static_cast<float>(i), 1, 10})) << i;
        for (std::size_t k = 0; k < b.leaves.size(); ++k)
            EXPECT_EQ(b.leaves[k]->position(), (Vector3{static_cast<float>(i), 1, 10.f + static_cast<float>(k + 1)})) << i;
    }

    // Only the even branches are read after the next move: an odd one's child is told and the news stops
    // there.
    root.SetPosition({0, 0, 15});
    // Reading the even branches refreshes the root as well, so the next move does set out from it.
    // The odd branches stay stale from the move to 15.
    for (std::size_t i = 0; i < branches.size(); i += 2) read(branches[i]);
    before = versions();
    counted = 0;
    root.SetPosition({0, 0, 20});
    after = versions();
    std::size_t at = 0;
    std::uint32_t expectedCount = 0;
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const Branch& b = branches[i];
        const bool fresh = i % 2 == 0;
        EXPECT_EQ(after[at], before[at] + 1) << "child " << i;
        ++at;
        for (std::size_t k = 0; k < 1 + b.leaves.size(); ++k, ++at)
            EXPECT_EQ(after[at], before[at] + (fresh ? 1 : 0)) << "below child " << i;
        // Leaves hang only on branches whose number divides by ten, which are even and so fresh.
        // The sum comes to 75 grandchildren plus 45 leaves, 120.
        if (fresh) expectedCount += static_cast<std::uint32_t>(1 + b.leaves.size());
        // Being passed over by the news costs a stale transform nothing: it works its pose out
        // when read and arrives at 20 like the others.
        EXPECT_EQ(b.grandchild->position().z, 20) << i;
    }
    EXPECT_EQ(counted, expectedCount);
}

// The first few children are kept in place and more move elsewhere: order, lookups and moves hold across
// that boundary, both ways, whatever the changes.
TEST_F(Lifecycle, ChildrenKeepTheirOrderAsTheyComeAndGo) {
    Transform& parent = SceneObject::Create("parent")->transform();
    Transform& elsewhere = SceneObject::Create("elsewhere")->transform();
    std::vector<Transform*> expected;  // the children parent should have, in order
    int made = 0;
    // Numbers the names so that no two children share one. Otherwise Find by name could return a
    // sibling and the check against the model would mean little.
    const auto add = [&] {
        Transform* t = &SceneObject::Create("c" + std::to_string(made++), &parent)->transform();
        t->SetLocalPosition({0, static_cast<float>(made), 0});
        expected.push_back(t);
    };
    // Moves the child to another parent instead of destroying it, so it leaves the list at once
    // rather than at the end of a frame. Later children shift down by one.
    const auto take = [&](std::size_t at) {
        expected[at]->SetParent(&elsewhere, false);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto last = [&](std::size_t at) {
        expected[at]->SetAsLastSibling();
        // Mirrors SetAsLastSibling in the model: with c0, c1, c2 and at = 1, the rotation gives
        // c0, c2, c1, and the others keep their order.
        std::rotate(expected.begin() + static_cast<std::ptrdiff_t>(at), expected.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                    expected.end());
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Steps run on the list the previous one left, and their indexes refer to it at that moment.
    // "down to two" starts from c2 c1 c4 c5 c6 c3: taking 5, 2, 0 and 1 in turn removes c3, c4, c2
    // and c5, leaving c1 c6.
    const Step steps[] = {
        {"one", add},
        {"three", [&] { add(), add(); }},
        {"middle of three to the end", [&] { last(1); }},
        {"a fourth", add},
        {"seven", [&] { add(), add(), add(); }},
        {"first of seven taken", [&] { take(0); }},
        {"middle to the end", [&] { last(2); }},
        {"down to two", [&] { take(5), take(2), take(0), take(1); }},
        {"back up to five", [&] { add(), add(), add(); }},
        {"last taken", [&] { take(4); }},
        {"all taken", [&] { take(3), take(2), take(1), take(0); }},
        {"one again", add},
    };
    float x = 0;
    for (const Step& step : steps) {
        step.change();
        // Stops the test on a wrong count, since the checks by index below rely on both lists
        // having the same length.
        ASSERT_EQ(parent.childCount(), static_cast<int>(expected.size())) << step.what;
        const auto children = parent.children();
        EXPECT_TRUE(std::equal(children.begin(), children.end(), expected.begin(), expected.end())) << step.what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(parent.GetChild(static_cast<int>(i)), expected[i]) << step.what << " " << i;
            EXPECT_EQ(expected[i]->GetSiblingIndex(), static_cast<int>(i)) << step.what << " " << i;
            EXPECT_EQ(parent.Find(expected[i]->sceneObject().name()), expected[i]) << step.what << " " << i;
            (void)expected[i]->position();
        }
        // One past the end answers null instead of failing, with no children at all too.
        EXPECT_EQ(parent.GetChild(static_cast<int>(expected.size())), nullptr) << step.what;
        // A move of the parent reaches every child it has now.
        parent.SetPosition({x += 1, 0, 0});
        // The children have a local x of 0, so their world x equals the parent's exactly. x grows
        // with each step, so a pose kept from an earlier one can't match by chance.
        for (Transform* t : expected) EXPECT_EQ(t->position().x, x) << step.what;
    }
}

// The parent's 90° turn swings the child's local (0,0,2) to (2,0,0), and adding the parent's x of
// 10 gives 12.
TEST_F(Lifecycle, TransformsComposeThroughParents) {
    SceneObject* parent = SceneObject::Create("p");
    parent->transform().SetPosition({10, 0, 0});
    parent->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    SceneObject* child = SceneObject::Create("c", &parent->transform());
    child->transform().SetLocalPosition({0, 0, 2});
    Vector3 p = child->transform().position();
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    // Re-parenting keeps the world position by default.
    child->transform().SetParent(nullptr);
    EXPECT_NEAR(child->transform().position().x, 12, 1e-4);
    // Detaching keeps the world rotation along with the position: the child takes over the 90°
    // that came from its parent.
    EXPECT_NEAR(child->transform().eulerAngles().y, 90, 1e-3);
    // A transform can't be its own parent. The call is refused with false, as the loop would leave
    // no root to compose from.
    EXPECT_FALSE(parent->transform().SetParent(&parent->transform()));

    // A chain deeper than the world-pose walk holds at once still composes every link.
    Transform* link = &SceneObject::Create("link0")->transform();
    // 99 links, each one unit along x from the one before, on a first link at the origin.
    for (int i = 1; i < 100; ++i) {
        Transform* next = &SceneObject::Create("link", link)->transform();
        next->SetLocalPosition({1, 0, 0});
        link = next;
    }
    EXPECT_NEAR(link->position().x, 99, 1e-3);
    EXPECT_EQ(parent->transform().Find("c"), nullptr);
}

// LoadScene only makes a request. The swap comes at the end of the frame: old objects go, except
// those marked persistent, the registered builder runs, and sceneLoaded is raised.
TEST(Scenes, LoadingReplacesAllButPersistentObjects) {
    Peer peer;
    PeerScope scope(peer);
    int built = 0;
    peer.Scenes().Register("Menu", [&] {
        ++built;
        SceneObject::Create("menu object");
    });
    peer.Scenes().Register("Map", [] { SceneObject::Create("map object"); });
    peer.Scenes().LoadScene("Menu");
    peer.RunFrame(0.02f);
    SceneObject* keeper = SceneObject::Create("keeper");
    DontDestroyOnLoad(keeper);
    std::vector<std::string> loaded;
    // Added after Menu was loaded, so only the load of Map is heard.
    peer.Scenes().sceneLoaded.Add([&](const std::string& n) { loaded.push_back(n); });

    auto op = peer.Scenes().LoadScene("Map");
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone);
    EXPECT_NE(peer.scene().Find("menu object"), nullptr);  // not before the end of the frame
    peer.RunFrame(0.02f);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(peer.Scenes().activeSceneName(), "Map");
    EXPECT_EQ(peer.scene().Find("menu object"), nullptr);
    EXPECT_NE(peer.scene().Find("map object"), nullptr);
    EXPECT_NE(peer.scene().Find("keeper"), nullptr);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Map"}));

    LogCapture log;
    // An unknown scene is turned down at once with a null operation and a log line, with no frame
    // needed.
    EXPECT_EQ(peer.Scenes().LoadScene("Nowhere"), nullptr);
    EXPECT_TRUE(log.Contains("no scene named 'Nowhere'"));
    // Menu's builder ran for its one load. Neither loading Map nor the failed request called it
    // again.
    EXPECT_EQ(built, 1);
}

// Statics, preferences, scene and clock belong to a peer rather than to the process, so a host and
// a client can run side by side in one test.
TEST(Peers, TwoPeersInOneProcessDoNotSeeEachOther) {
    struct Settings {
        int BOTCount = 4;
    };
    Peer host({"host"}), client({"client"});
    {
        // Decides which peer the calls without one act on: the object is created in the host's
        // scene and the log line carries its name. The previous state returns when the scope
        // closes.
        PeerScope s(host);
        host.Statics<Settings>().BOTCount = 9;
        host.Prefs().SetInt("k", 1);
        SceneObject::Create("only on host");
        LogCapture log;
        Log::Info("hello");
        EXPECT_EQ(log.Lines().at(0).peer, "host");
    }
    {
        PeerScope s(client);
        EXPECT_EQ(client.Statics<Settings>().BOTCount, 4);
        EXPECT_FALSE(client.Prefs().HasKey("k"));
        EXPECT_EQ(client.scene().Find("only on host"), nullptr);
        EXPECT_EQ(Peer::CurrentOrNull(), &client);
    }
    // Called with no scope open. Only the host's clock moves, and no peer is left current
    // afterwards.
    host.RunFrame(1.f);
    EXPECT_EQ(host.time().frameCount, 1);
    EXPECT_EQ(client.time().frameCount, 0);
    EXPECT_EQ(Peer::CurrentOrNull(), nullptr);
}

TEST(Peers, PostedWorkRunsOnTheNextFrame) {
    Peer peer;
    int ran = 0;
    // join makes certain that the work has been posted before the first check. A count of 0 then
    // means that it waits for a frame, not that the thread was slow.
    std::thread([&] { peer.Post([&] { ++ran; }); }).join();
    EXPECT_EQ(ran, 0);
    peer.RunFrame(0.01f);
    EXPECT_EQ(ran, 1);
}

TEST(Peers, AFixedSeedGivesEveryRunTheSameRandomSources) {
    // Draws from the peer's own sequence and moves it on, so drawing twice from one peer gives
    // different seeds.
    const auto draw = [](Peer& peer) {
        PeerScope scope(peer);
        std::vector<std::uint32_t> seeds;
        for (int i = 0; i < 4; ++i) seeds.push_back(NewRandomSeed());
        return seeds;
    };
    // The first two share the seed 7 but not the name, so equal draws show that the name has no
    // part in the sequence.
    Peer first({"first", {}, 7}), again({"again", {}, 7}), other({"other", {}, 8});
    const std::vector<std::uint32_t> seeds = draw(first);
    EXPECT_EQ(draw(again), seeds);
    EXPECT_NE(draw(other), seeds);
    // Each source of a peer gets a seed of its own, not the same one again.
    EXPECT_NE(draw(first), seeds);
}

TEST(Resources, JsonAssetsAndUnsafePaths) {
    Peer peer;
    PeerScope scope(peer);
    // The process id keeps test runs going on at the same time out of each other's folder.
    auto tmp = std::filesystem::temp_directory_path() / ("korvane-assets-" + std::to_string(getpid()));
    std::filesystem::create_directories(tmp / "data");
    { std::ofstream(tmp / "data" / "thing.json") << R"({"speed": 3})"; }
    // Set after the peer is built and before the first load, so the folder can't have been fixed
    // when the peer was made.
    setenv("KORVANE_ASSETS", tmp.c_str(), 1);
    // The path is relative to the asset folder and leaves out the extension; thing.json is found
    // from "data/thing".
    auto json = Resources::Load<JsonResource>("data/thing");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->data["speed"], 3);
    EXPECT_EQ(Resources::Load("data/none"), nullptr);
    EXPECT_EQ(Resources::Load("../etc/passwd"), nullptr);

    auto request = Resources::LoadAsync("data/thing");
    // Not done even for a small local file: completion comes with a frame, so callers can rely on
    // seeing the request pending first.
    EXPECT_FALSE(request->isDone);
    peer.RunFrame(0.01f);
    EXPECT_TRUE(request->isDone);
    EXPECT_TRUE(std::dynamic_pointer_cast<JsonResource>(request->asset));
    // The environment belongs to the whole process, so the variable would otherwise reach tests
    // that run later.
    unsetenv("KORVANE_ASSETS");
    std::filesystem::remove_all(tmp);
}
