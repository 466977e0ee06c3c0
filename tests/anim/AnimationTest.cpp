/*
 * Checks keyframe curves and the component that plays clips made of them. A clip binds curves to
 * properties of objects found by path, and each step advances the time, maps it through the wrap
 * mode, evaluates the curves and writes the results to the targets. Most tests call Step directly,
 * so times are exact and need no frame loop; the last one runs a real frame to cover automatic
 * playing and unscaled time. Scene objects need a current peer, which the shared fixture sets up
 * before creating them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

using namespace Korvane::Engine;

namespace {

struct CurveCase {
    CurveInterpolation mode;
    float time;
    float expected;
};

class CurveEvaluation : public testing::TestWithParam<CurveCase> {};

TEST_P(CurveEvaluation, InterpolatesBetweenKeys) {
    // The keys are unevenly spaced, 1 and then 2 seconds apart, so a fault in scaling time to a
    // segment would show.
    AnimationCurve curve{{{0, 0}, {1, 10}, {3, -10}}, GetParam().mode};
    EXPECT_NEAR(curve.Evaluate(GetParam().time), GetParam().expected, 1e-4f);
}

// Times outside the keys take the nearest end value: 0 at -1 and -10 at 9. Linear at 2.5 is three
// quarters of the way from 10 to -10, which is -5. Constant holds the left key, so 0.99 still
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, CurveEvaluation,
    testing::Values(CurveCase{CurveInterpolation::Linear, -1, 0}, CurveCase{CurveInterpolation::Linear, 0.25f, 2.5f},
                    CurveCase{CurveInterpolation::Linear, 1, 10}, CurveCase{CurveInterpolation::Linear, 2, 0},
                    CurveCase{CurveInterpolation::Linear, 2.5f, -5}, CurveCase{CurveInterpolation::Linear, 9, -10},
                    CurveCase{CurveInterpolation::Constant, 0.99f, 0}, CurveCase{CurveInterpolation::Constant, 1.5f, 10},
                    CurveCase{CurveInterpolation::Smooth, 0.25f, 1.5625f},  // 10 × (3u² − 2u³) at u = ¼
                    CurveCase{CurveInterpolation::Smooth, 2, 0}));

// Records the alpha a clip gives it, like a UI group would.
struct Fader : Component, AnimatedAlpha {
    float alpha = 1;
    float animatedAlpha() const override { return alpha; }
    void SetAnimatedAlpha(float a) override { alpha = a; }
};

// Member order matters: the peer and its scope must exist before the scene objects are created.
// The arm is a child of the root so that clips on the root can reach it by name.
struct AnimationFixture : testing::Test {
    Peer peer{PeerOptions{"animation"}};
    PeerScope scope{peer};
    SceneObject* root = SceneObject::Create("root");
    SceneObject* arm = SceneObject::Create("Arm", &root->transform());
    Animation* animation = root->AddComponent<Animation>();
};

using AnimationTest = AnimationFixture;

TEST_F(AnimationTest, AClipMovesTurnsScalesAndFadesItsTargetsAlongTheKeys) {
    auto* fader = root->AddComponent<Fader>();
    auto clip = std::make_shared<AnimationClip>("Swing");
    // An empty path means the object that holds the animation, while "Arm" is looked up among its
    // children.
    clip->SetCurve("", AnimatedProperty::PositionY, AnimationCurve{{{0, 0}, {1, 2}, {2, 1}}});
    clip->SetCurve("Arm", AnimatedProperty::RotationX, AnimationCurve::Linear(0, 0, 2, 90));
    clip->SetCurve("Arm", AnimatedProperty::ScaleZ, AnimationCurve::Linear(0, 1, 2, 3));
    clip->SetCurve("", AnimatedProperty::Alpha, AnimationCurve::Linear(0, 0, 2, 1));
    animation->AddClip(clip);
    ASSERT_TRUE(animation->Play("Swing"));

    struct Expect {
        float step, y, pitch, scaleZ, alpha;
    };
    // The steps add up to 0.5, 1, 1.5 and 2.5 seconds. At 1.5 the height is halfway from 2 to 1,
    // and the pitch is 1.5 × 45 = 67.5. The last step overshoots the 2-second clip and must land
    // on its final keys.
    for (const Expect& e : {Expect{0.5f, 1, 22.5f, 1.5f, 0.25f}, Expect{0.5f, 2, 45, 2, 0.5f},
                            Expect{0.5f, 1.5f, 67.5f, 2.5f, 0.75f}, Expect{1.0f, 1, 90, 3, 1}}) {
        animation->Step(e.step);
        EXPECT_NEAR(root->transform().localPosition().y, e.y, 1e-4f) << animation->time();
        EXPECT_NEAR(arm->transform().localEulerAngles().x, e.pitch, 1e-2f) << animation->time();
        EXPECT_NEAR(arm->transform().localScale().z, e.scaleZ, 1e-4f) << animation->time();
        EXPECT_NEAR(fader->alpha, e.alpha, 1e-4f) << animation->time();
    }
    EXPECT_FALSE(animation->isPlaying());  // a Once clip stops at its end, its last frame applied
    // X has no curve, so writing Y must leave it alone.
    EXPECT_EQ(root->transform().localPosition().x, 0);
}

TEST_F(AnimationTest, WrapModesMapTimeIntoTheClip) {
    struct Case {
        WrapMode mode;
        float elapsed, expectedX;
        bool playing;
    };
    // On a clip of 1 second, Loop maps 2.5 to 0.5. PingPong at 2.5 is on its third pass, forward
    // again at 0.5, while 1.25 is a quarter into the way back, at 0.75. ClampForever and Once both
    // end at 10, but only the first still counts as playing.
    for (const Case& c : {Case{WrapMode::Loop, 2.5f, 5, true}, Case{WrapMode::PingPong, 2.5f, 5, true},
                          Case{WrapMode::PingPong, 1.25f, 7.5f, true}, Case{WrapMode::ClampForever, 7, 10, true},
                          Case{WrapMode::Once, 7, 10, false}}) {
        auto clip = std::make_shared<AnimationClip>("Slide", c.mode);
        clip->SetCurve("", AnimatedProperty::PositionX, AnimationCurve::Linear(0, 0, 1, 10));
        // The clips share one name, so adding the next must replace the previous one for Play to
        // use the new wrap mode.
        animation->AddClip(clip);
        animation->Play("Slide");
        animation->Step(c.elapsed);
        EXPECT_NEAR(root->transform().localPosition().x, c.expectedX, 1e-4f) << static_cast<int>(c.mode);
        EXPECT_EQ(animation->IsPlaying("Slide"), c.playing) << static_cast<int>(c.mode);
    }
}

TEST_F(AnimationTest, PlayStopAndIsPlayingByName) {
    animation->AddClip(AnimationClip::Fade("Fade-in", 0, 1, 0.5f));
    animation->AddClip(AnimationClip::Fade("Fade-out", 1, 0, 0.5f));
    auto* fader = root->AddComponent<Fader>();
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_TRUE(animation->Play("Fade-out"));
    // Play applies the first frame at once, so the alpha is right before any step is taken.
    EXPECT_EQ(fader->alpha, 1);
    animation->Step(0.25f);
    EXPECT_TRUE(animation->IsPlaying("Fade-out"));
    EXPECT_FALSE(animation->IsPlaying("Fade-in"));
    EXPECT_TRUE(animation->Play("Fade-in"));  // replaces the playing clip, from its start
    EXPECT_EQ(fader->alpha, 0);
    animation->Stop("Fade-out");  // not playing: no effect
    EXPECT_TRUE(animation->IsPlaying("Fade-in"));
    animation->Stop();
    EXPECT_FALSE(animation->isPlaying());
    animation->Step(1);
    EXPECT_EQ(fader->alpha, 0);  // stopped clips leave their values alone

    // A name without a clip makes Play return false and log the name, rather than throw.
    LogCapture log;
    EXPECT_FALSE(animation->Play("Fade-sideways"));
    EXPECT_TRUE(log.Contains("Fade-sideways"));
}

// Messages are sent by name to components on the animated object, so an empty component with two
// handlers is enough to listen.
TEST_F(AnimationTest, EventsFireOnceAsTheirTimeIsPassed) {
    std::vector<std::string> heard;
    struct Listener : Component {};
    auto* listener = root->AddComponent<Listener>();
    listener->OnMessage("OnHalf", [&heard] { heard.push_back("half"); });
    listener->OnMessage("OnEnd", [&heard] { heard.push_back("end"); });
    auto clip = std::make_shared<AnimationClip>("Beat");
    // The clip has no curves to take a length from, so it is set by hand.
    clip->SetLength(1);
    clip->events = {{0.5f, "OnHalf"}, {1, "OnEnd"}};
    animation->AddClip(clip);
    animation->Play("Beat");
    animation->Step(0.4f);
    EXPECT_TRUE(heard.empty());
    // Time goes from 0.4 to 0.8 and passes 0.5, which sends the first event. The next step
    // overshoots but still sends the event at the very end, and the last finds the clip finished
    // and sends nothing.
    animation->Step(0.4f);
    animation->Step(5);
    animation->Step(5);
    EXPECT_EQ(heard, (std::vector<std::string>{"half", "end"}));
}

TEST_F(AnimationTest, PlaysAutomaticallyAndCanIgnoreThePause) {
    SceneObject* popup = SceneObject::Create("popup");
    // The object stays inactive while the clip and the time setting are filled in, because
    // activating it is what starts the clip.
    popup->SetActive(false);
    auto* fader = popup->AddComponent<Fader>();
    auto* player = popup->AddComponent<Animation>();
    player->clip = AnimationClip::Fade("Fade-in", 0, 1, 0.5f);
    player->useUnscaledTime = true;
    Time::SetTimeScale(0);
    popup->SetActive(true);
    EXPECT_TRUE(player->IsPlaying("Fade-in"));
    // With the time scale at 0, scaled time would stand still. Unscaled, 0.25 of 0.5 seconds
    // brings the fade to one half.
    peer.RunFrame(0.25f);
    EXPECT_NEAR(fader->alpha, 0.5f, 1e-4f);
}

}  // namespace
