#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"

using namespace Korvane::Engine;

namespace {

using Mode = AnimatorConditionMode;
using Type = AnimatorParameterType;

// Records the pose calls made since the log was last cleared.
struct PoseLog {
    std::vector<std::pair<std::string, float>> calls;  // state, weight
    // Adds up the weights of a state's calls; a state that was not posed gives 0.
    float Weight(const std::string& state) const {
        float w = 0;
        for (const auto& c : calls)
            if (c.first == state) w += c.second;
        return w;
    }
};

AnimatorState State(std::string name, PoseLog* log, float length = 1, bool loop = true) {
    AnimatorState s;
    s.name = name;
    s.length = length;
    s.loop = loop;
    // The callback keeps a raw pointer to the log, so the log must outlive any stepping of the
    // animator.
    s.pose = [log, name](Animator&, const AnimatorStateInfo&, float weight) { log->calls.push_back({name, weight}); };
    return s;
}

// Idle ⇄ Walk on "Speed"; Idle → Fire on the "Shoot" trigger, back when the shot ends; any state → Dead.
std::shared_ptr<AnimatorController> Soldier(PoseLog* log) {
    auto c = std::make_shared<AnimatorController>();
    // Weapon starts at 1, the value the Fire transition asks for, so tests can shoot by setting
    // the trigger alone.
    c->parameters = {{"Speed", Type::Float}, {"Shoot", Type::Trigger}, {"Dead", Type::Bool}, {"Weapon", Type::Int, 1}};
    AnimatorLayer base;
    base.states = {State("Idle", log), State("Walk", log), State("Fire", log, 0.5f, false), State("Dead", log, 1, false)};
    // Each entry gives source, target, conditions, whether an exit time applies, that time as a
    // share of the state's length, and the fade in seconds. An empty source means any state. Fire
    // returns to Idle without conditions once its full length has played, which is 0.5 seconds.
    base.transitions = {
        {"", "Dead", {{Mode::If, "Dead"}}, false, 1, 0},
        {"Idle", "Walk", {{Mode::Greater, "Speed", 0.1f}}, false, 1, 0.2f},
        {"Walk", "Idle", {{Mode::Less, "Speed", 0.1f}}, false, 1, 0},
        {"Idle", "Fire", {{Mode::If, "Shoot"}, {Mode::Equals, "Weapon", 1}}, false, 1, 0},
        {"Fire", "Idle", {}, true, 1, 0},
    };
    c->layers.push_back(base);
    return c;
}

struct AnimatorFixture : testing::Test {
    Peer peer{PeerOptions{"anim"}};
    PeerScope scope{peer};
    PoseLog poses;
    SceneObject* object = SceneObject::Create("soldier");
    Animator* animator = object->AddComponent<Animator>(Soldier(&poses));
    std::string Current() const { return animator->GetCurrentAnimatorStateInfo().name; }
    // Clears the log first, so the weights read after a step belong to that step alone. The
    // default is one frame at 60 per second.
    void Step(float dt = 1.f / 60) {
        poses.calls.clear();
        animator->Step(dt);
    }
};

using AnimatorTest = AnimatorFixture;

TEST_F(AnimatorTest, DampedFloatApproachesTheTargetWithoutOvershoot) {
    const float dt = 1.f / 60;
    float previous = 0;
    animator->SetFloat("Speed", 1, 0.15f, dt);
    const float first = animator->GetFloat("Speed");
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 0.2f);
    // The value is set again on each pass because damping moves it only part of the way per call.
    // It must rise steadily and not go beyond the target of 1.
    for (int frame = 1; frame < 60; ++frame) {
        previous = animator->GetFloat("Speed");
        animator->SetFloat("Speed", 1, 0.15f, dt);
        EXPECT_GE(animator->GetFloat("Speed"), previous);
        EXPECT_LE(animator->GetFloat("Speed"), 1.f);
    }
    EXPECT_NEAR(animator->GetFloat("Speed"), 1, 0.02f);  // after a second, about 7 damping times
    // Without damping the value is set at once and the motion forgotten.
    animator->SetFloat("Speed", 0.25f);
    EXPECT_EQ(animator->GetFloat("Speed"), 0.25f);
    // If speed from the earlier approach were kept, this call would push the value past 0.25.
    animator->SetFloat("Speed", 0.25f, 0.15f, dt);
    EXPECT_EQ(animator->GetFloat("Speed"), 0.25f);
}

TEST_F(AnimatorTest, ATriggerFiresOneTransitionAndWaitsUntilUsed) {
    EXPECT_EQ(Current(), "Idle");
    animator->SetTrigger("Shoot");
    Step();
    EXPECT_EQ(Current(), "Fire");
    EXPECT_FALSE(animator->GetTrigger("Shoot"));  // consumed
    animator->SetTrigger("Shoot");                 // nothing leaves Fire on it: it stays set
    // 29 frames last about 0.483 seconds, just short of the 0.5-second shot; the next frame
    // completes it.
    for (int i = 0; i < 29; ++i) Step();
    EXPECT_EQ(Current(), "Fire");
    EXPECT_TRUE(animator->GetTrigger("Shoot"));
    Step();  // the half-second shot ends: back to Idle...
    EXPECT_EQ(Current(), "Idle");
    Step();  // ...where the waiting trigger fires again
    EXPECT_EQ(Current(), "Fire");
    // The second shot has used up the waiting trigger, so after 30 frames the state is Idle again.
    // Setting and resetting the trigger before a step must then leave nothing to fire.
    for (int i = 0; i < 30; ++i) Step();
    animator->SetTrigger("Shoot");
    animator->ResetTrigger("Shoot");
    Step();
    EXPECT_EQ(Current(), "Idle");
}

TEST_F(AnimatorTest, EveryConditionMustHold) {
    // The trigger is set but the weapon is not 1, so only one of Fire's two conditions holds.
    animator->SetInteger("Weapon", 2);
    animator->SetTrigger("Shoot");
    Step();
    EXPECT_EQ(Current(), "Idle");
    EXPECT_TRUE(animator->GetTrigger("Shoot"));  // not used by a transition that did not fire
}

TEST_F(AnimatorTest, CrossFadeBlendsPoseWeights) {
    animator->SetFloat("Speed", 1);
    // A step of zero length tests the transitions without advancing time, so the fade starts at
    // exactly 0.
    Step(0.f);  // the 0.2 s fade begins
    EXPECT_TRUE(animator->IsInTransition());
    // 0.1 of 0.2 seconds is half the fade, so both states get half the weight.
    Step(0.1f);
    EXPECT_NEAR(poses.Weight("Idle"), 0.5f, 1e-4f);
    EXPECT_NEAR(poses.Weight("Walk"), 0.5f, 1e-4f);
    Step(0.1f);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_EQ(Current(), "Walk");
    // Walk has been running since the fade began: 0.2 seconds of its 1-second length.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.2f, 1e-4f);
    Step();
    EXPECT_NEAR(poses.Weight("Walk"), 1, 1e-6f);
    // Once the fade is over, the old state is no longer called, not even with a weight of zero.
    EXPECT_EQ(poses.calls.size(), 1u);
}

TEST_F(AnimatorTest, AnyStateTransitionTakesPriorityButNotToItself) {
    // Both Idle to Walk and any state to Dead could fire now, and Dead must win.
    animator->SetFloat("Speed", 1);
    animator->SetBool("Dead", true);
    Step();
    EXPECT_EQ(Current(), "Dead");
    // Dead stays true for these two seconds. If the transition could enter its own state again,
    // the clip would keep restarting and its time would not reach 1.
    for (int i = 0; i < 120; ++i) Step();
    EXPECT_EQ(Current(), "Dead");
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1, 1e-6f);  // a one-shot holds its end
}

TEST_F(AnimatorTest, PlayJumpsToANamedStateAtATimeOnALayer) {
    // Works on a copy of the controller, adding a second layer and leaving the first one's states
    // and transitions as they were.
    auto c = std::make_shared<AnimatorController>(*animator->controller());
    AnimatorLayer upper;
    upper.name = "Upper";
    upper.weight = 0.5f;
    upper.states = {State("Aim", &poses, 2), State("Reload", &poses, 2, false)};
    c->layers.push_back(upper);
    animator->SetController(c);
    ASSERT_EQ(animator->layerCount(), 2);
    // Starts Reload a quarter of the way in. Half a second of its 2-second length adds another
    // quarter, which gives the 0.5 checked below.
    EXPECT_TRUE(animator->Play("Reload", 1, 0.25f));
    Step(0.5f);
    const AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(1);
    EXPECT_EQ(info.name, "Reload");
    EXPECT_NEAR(info.normalizedTime, 0.5f, 1e-4f);
    EXPECT_NEAR(poses.Weight("Reload"), 0.5f, 1e-6f);  // the layer's weight
    EXPECT_EQ(Current(), "Idle");                     // the base layer is untouched

    LogCapture log;
    // Names are looked up within the given layer. Reload exists only on layer 1, so asking for it
    // on layer 0 fails and logs the name.
    EXPECT_FALSE(animator->Play("Reload", 0));
    EXPECT_TRUE(log.Contains("Reload"));
}

TEST_F(AnimatorTest, StateEventsSendMessagesEachPass) {
    struct Listener : Component {
        std::vector<std::string> heard;
        void Awake() override {
            OnMessage("OnEnterIdle", [this] { heard.push_back("enter"); });
            OnMessage("OnStep", [this] { heard.push_back("step"); });
        }
    };
    auto* listener = object->AddComponent<Listener>();
    auto c = std::make_shared<AnimatorController>();
    AnimatorState idle = State("Idle", &poses, 1);
    // Event times are positions within a pass. The state lasts 1 second, so here they equal
    // seconds.
    idle.events = {{0, "OnEnterIdle"}, {0.5f, "OnStep"}};
    AnimatorLayer layer;
    layer.states = {idle};
    c->layers = {layer};
    animator->SetController(c);
    animator->Play("Idle");
    Step(0.6f);  // passes 0.5
    // Time goes from 0.6 to 1.6, so one step must send both the next pass's start event and its
    // middle event, in order.
    Step(1.0f);  // passes 1.0 (the next pass's start) and 1.5
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"enter", "step", "enter", "step"}));
}

TEST_F(AnimatorTest, UnknownOrMistypedParametersWarnOnce) {
    LogCapture log;
    // Three calls with the same unknown name leave one warning, so a mistake repeated on every
    // frame does not flood the log.
    for (int i = 0; i < 3; ++i) animator->SetFloat("Sped", 1);
    animator->SetBool("Speed", true);  // a float, not a bool
    EXPECT_EQ(log.Count("\"Sped\"", LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count("\"Speed\"", LogLevel::Warning), 1u);
    // The bool written to a float parameter is ignored, and the value stays 0.
    EXPECT_EQ(animator->GetFloat("Speed"), 0);
}

TEST_F(AnimatorTest, TransitionsAndSpeedsNamingNothingAreLeftOut) {
    auto c = std::make_shared<AnimatorController>();
    c->parameters = {{"Go", Type::Bool}, {"Rate", Type::Float, 2}};
    AnimatorLayer base;
    AnimatorState fast = State("Run", &poses, 1);
    fast.speedParameter = "Rate";
    AnimatorState unknownSpeed = State("Stand", &poses, 1);
    unknownSpeed.speedParameter = "Nope";  // no such parameter: plays at its own speed
    base.states = {State("Idle", &poses), fast, unknownSpeed};
    base.transitions = {
        {"Missing", "Run", {{Mode::If, "Go"}}, false, 1, 0},  // from a state that is not there
        {"Idle", "Gone", {{Mode::If, "Go"}}, false, 1, 0},    // to one that is not there
        {"Idle", "Run", {{Mode::If, "Absent"}}, false, 1, 0},  // on a parameter that is not there
        {"Idle", "Stand", {{Mode::If, "Go"}}, false, 1, 0},
    };
    c->layers = {base};
    animator->SetController(c);
    animator->SetBool("Go", true);
    animator->Play("Idle");
    Step();
    EXPECT_EQ(Current(), "Stand");
    Step(0.5f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-4f);
    animator->Play("Run");
    Step(0.25f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-4f);  // at "Rate" 2
}

// What can leave a state and how fast it plays follow it however it was entered: by a cross-fade that
// ends, by a jump, or by a transition that fires.
TEST_F(AnimatorTest, AStateKeepsItsOwnSpeedAndTransitionsHoweverEntered) {
    auto c = std::make_shared<AnimatorController>();
    c->parameters = {{"Stop", Type::Bool}, {"Rate", Type::Float, 2}};
    AnimatorLayer base;
    AnimatorState run = State("Run", &poses, 4);
    run.speedParameter = "Rate";
    base.states = {State("Hold", &poses, 4), run};  // nothing leaves Hold
    base.transitions = {{"Run", "Hold", {{Mode::If, "Stop"}}, false, 1, 0}};
    c->layers = {base};
    animator->SetController(c);

    animator->CrossFade("Run", 0.2f);
    Step(0.2f);  // the fade ends
    EXPECT_EQ(Current(), "Run");
    Step(0.2f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.2f, 1e-5f);  // 0.8 s at "Rate" 2
    animator->SetBool("Stop", true);
    Step();
    EXPECT_EQ(Current(), "Hold");  // Run's transition, after the fade
    Step(1);
    EXPECT_EQ(Current(), "Hold");
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.25f, 1e-5f);  // at its own speed
    animator->Play("Run");
    Step();
    EXPECT_EQ(Current(), "Hold");  // left again at once
    animator->SetBool("Stop", false);
    animator->Play("Run");
    Step(1);
    EXPECT_EQ(Current(), "Run");
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-5f);
}

TEST_F(AnimatorTest, EachKindOfParameterReadAndWrittenByItsPlace) {
    const int weapon = animator->ParameterIndex("Weapon"), speed = animator->ParameterIndex("Speed");
    const int dead = animator->ParameterIndex("Dead"), shoot = animator->ParameterIndex("Shoot");
    ASSERT_TRUE(weapon >= 0 && speed >= 0 && dead >= 0 && shoot >= 0);
    EXPECT_EQ(animator->ParameterIndex("Nope"), -1);
    // What is written by place is read by name, and the other way round.
    animator->SetInteger("Weapon", 3);
    EXPECT_EQ(animator->GetInteger(weapon), 3);
    animator->SetInteger(weapon, 5);
    EXPECT_EQ(animator->GetInteger("Weapon"), 5);
    animator->SetFloat(speed, 0.75f);
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.75f);
    EXPECT_FLOAT_EQ(animator->GetFloat(speed), 0.75f);
    animator->SetBool(dead, true);
    EXPECT_TRUE(animator->GetBool("Dead"));
    EXPECT_TRUE(animator->GetBool(dead));
    animator->SetTrigger(shoot);
    EXPECT_TRUE(animator->GetTrigger("Shoot"));

    LogCapture log;
    EXPECT_EQ(animator->GetInteger(speed), 0);  // a float
    EXPECT_EQ(animator->GetInteger(-1), 0);
    animator->SetFloat(weapon, 9);  // an int: left as it is
    EXPECT_EQ(animator->GetInteger(weapon), 5);
    EXPECT_FALSE(animator->GetBool(99));
    EXPECT_EQ(log.Count("\"Speed\"", LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count("an int parameter", LogLevel::Warning), 2u);
    EXPECT_EQ(log.Count("\"Weapon\" is not a float parameter", LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count("\"#99\" is not a bool parameter", LogLevel::Warning), 1u);
}

// A handle finds its parameter's place again whenever the animator gets another controller, even one
// that reuses the last one's memory or is the same controller set again.
TEST_F(AnimatorTest, AParameterHandleFollowsEveryNewController) {
    AnimatorParameterHandle weapon("Weapon"), missing("Nope");
    animator->SetInteger("Weapon", 4);
    EXPECT_EQ(weapon.GetInteger(*animator), 4);
    auto reordered = std::make_shared<AnimatorController>(*Soldier(&poses));
    std::reverse(reordered->parameters.begin(), reordered->parameters.end());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        animator->SetController(reordered);  // the second time: the same controller, its defaults again
        EXPECT_EQ(weapon.GetInteger(*animator), 1);
        animator->SetInteger("Weapon", 7 + round);
        EXPECT_EQ(weapon.GetInteger(*animator), 7 + round);
    }
    // Another animator with the first layout: its own place, not the one found last.
    Animator* other = SceneObject::Create("other")->AddComponent<Animator>(Soldier(&poses));
    other->SetInteger("Weapon", 2);
    EXPECT_EQ(weapon.GetInteger(*other), 2);
    EXPECT_EQ(weapon.GetInteger(*animator), 8);
    LogCapture log;
    EXPECT_FALSE(missing.GetBool(*animator));
    EXPECT_FALSE(missing.GetBool(*animator));
    EXPECT_EQ(log.Count("\"Nope\"", LogLevel::Warning), 1u);  // warned as a name is
}

TEST_F(AnimatorTest, TheFrameLoopDrivesItWithScaledTime) {
    animator->SetTrigger("Shoot");
    peer.RunFrame(0.02f);
    EXPECT_EQ(Current(), "Fire");
    Time::SetTimeScale(0);
    // 100 frames of 0.02 are 2 seconds, enough to finish the half-second shot several times over
    // if time were not scaled to 0.
    for (int i = 0; i < 100; ++i) peer.RunFrame(0.02f);
    EXPECT_EQ(Current(), "Fire");  // paused
}

// The animators of a peer ask ahead for one another's memory in the order they were enabled: whichever
// come, go and come back, every enabled one steps once a frame and no other does.
TEST(AnimatorFrameTest, EveryEnabledAnimatorStepsOnceAFrameWhicheverCameAndWent) {
    Peer peer{PeerOptions{"anim"}};
    PeerScope scope{peer};
    std::vector<const Animator*> stepped;
    auto controller = std::make_shared<AnimatorController>();
    AnimatorLayer layer;
    AnimatorState looping;
    looping.name = "Loop";
    looping.pose = [&stepped](Animator& a, const AnimatorStateInfo&, float) { stepped.push_back(&a); };
    layer.states = {looping};
    controller->layers.push_back(layer);
    std::vector<Animator*> animators;
    auto add = [&] { animators.push_back(SceneObject::Create("a" + std::to_string(animators.size()))->AddComponent<Animator>(controller)); };
    for (int i = 0; i < 5; ++i) add();
    auto destroy = [&](std::size_t i) {
        Object::Destroy(&animators[i]->sceneObject());
        animators[i] = nullptr;
    };
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"all enabled", [] {}},
        {"the middle one disabled", [&] { animators[2]->SetEnabled(false); }},
        {"the first destroyed", [&] { destroy(0); }},
        {"the middle one enabled again", [&] { animators[2]->SetEnabled(true); }},
        {"the last one's object deactivated, one added", [&] { animators[4]->sceneObject().SetActive(false); add(); }},
        {"two neighbours destroyed", [&] { destroy(2); destroy(3); }},
        {"the deactivated one back, the newest destroyed", [&] { animators[4]->sceneObject().SetActive(true); destroy(5); }},
        {"one disabled and enabled again within a frame", [&] { animators[1]->SetEnabled(false); animators[1]->SetEnabled(true); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        peer.RunFrame(0.02f);  // carries out the destruction
        stepped.clear();
        peer.RunFrame(0.02f);
        std::vector<const Animator*> expected;
        for (const Animator* a : animators)
            if (a && a->isActiveAndEnabled()) expected.push_back(a);
        std::vector<const Animator*> got = stepped;
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
