/*
 * Runs the HUD components on a peer whose frames the tests advance by hand, and checks the sizes,
 * colours, texts and active flags they leave on their scene objects. The usual path is to create
 * an object, run a frame so that its component starts up, call it as the game would, run more time
 * and read the result. Time passes only through RunFrame and RunFor, so expectations about timers
 * follow from the seconds run so far. Several components are reached through a static singleton,
 * and the tests cover how a newer copy takes that place while the older one is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Widgets.h"
#include "game/hud/AddScoreEffect.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/KillFeedManager.h"
#include "game/hud/DamageIndicator.h"
#include "game/hud/HitcrossManager.h"
#include "game/hud/MatchHud.h"
#include "game/hud/PlayerStatusUI.h"
#include "engine/anim/Animation.h"
#include "engine/ui/Graphic.h"
#include "tests/support/TestPeer.h"

using namespace Korvane;
using namespace Korvane::Engine;
using Korvane::Tessary::PlayerStatusUI;

namespace {

// Members are built in the order they are declared and destroyed in reverse, so the scope opens on
// a finished peer and closes before that peer goes away. Keep peer first: calls such as
// SceneObject::Create name no peer and rely on the current one.
struct HudFixture : testing::Test {
    Korvane::TestSupport::TestPeer peer{PeerOptions{"hud"}};
    PeerScope scope{peer};
    void Frame(float dt = 1.f / 60.f) { peer.RunFrame(dt); }
};

// Returns the component before any frame has run. The caller must run one before it reads
// Segments.
CrosshairController* MakeCrosshair(int segments, float minSpread = 10, float maxSpread = 50) {
    SceneObject* root = SceneObject::Create("Crosshair");
    // Values a scene sets before the component wakes.
    Scene::BuildScope build(Peer::Current().scene());
    // The fields have to be set while the build scope is still open. It closes when the function
    // returns, so an early return or a narrower scope would let the component wake with its
    // default values.
    auto* c = root->AddComponent<CrosshairController>();
    c->SegmentCount = segments;
    c->MinSpread = minSpread;
    c->MaxSpread = maxSpread;
    return c;
}

// The turn about z in degrees, the one that shows on a flat HUD element. Angles wrap at 360, so a
// difference between two rolls has to be brought back into range before it is compared.
float Roll(const Transform& t) { return t.eulerAngles().z; }

}  // namespace

// ---- crosshair ----

struct AccuracySpreadCase {
    float accuracy;
    // Not limited to the spread range, so an accuracy outside 0 to 100 gives a target below
    // MinSpread or above MaxSpread.
    float target;
    // Where the ring settles: the target limited to MinSpread and MaxSpread, here 10 and 50.
    float displayed;
};

class CrosshairSpreadTest : public HudFixture, public testing::WithParamInterface<AccuracySpreadCase> {};

// Accuracy 0 stands for the widest spread and 100 for the narrowest, on a straight line: accuracy
// 50 gives 50 - 0.5 * 40 = 30, and -50 gives 50 + 0.5 * 40 = 70. The target keeps the 70, while
// the ring stops at 50.
TEST_P(CrosshairSpreadTest, AccuracyMapsOntoTheSpreadAndTheDisplayStaysInRange) {
    CrosshairController* c = MakeCrosshair(4);
    Frame();
    c->SetAccuracy(GetParam().accuracy);
    EXPECT_FLOAT_EQ(c->TargetSpread, GetParam().target);
    // Two seconds of frames, so that the smoothing has settled to within the 0.01 checked below.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_NEAR(c->CurrentSpread(), GetParam().displayed, 0.01f);
    // The tolerance is wider than for the spread itself because segments are placed on a grid of
    // 0.1.
    for (Transform* s : c->Segments)
        EXPECT_NEAR(s->localPosition().magnitude(), GetParam().displayed, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Table, CrosshairSpreadTest,
                         testing::Values(AccuracySpreadCase{100, 10, 10}, AccuracySpreadCase{0, 50, 50},
                                         AccuracySpreadCase{50, 30, 30}, AccuracySpreadCase{-50, 70, 50},
                                         AccuracySpreadCase{150, -10, 10}));

TEST_F(HudFixture, FourSegmentsSitOnTheAxesAtTheSpread) {
    CrosshairController* c = MakeCrosshair(4);
    Frame();
    ASSERT_EQ(c->Segments.size(), 4u);
    EXPECT_FLOAT_EQ(c->CurrentSpread(), 10.f);  // a rebuild starts at the minimum
    // Moves the segments at once: their positions are read below with no frame in between.
    c->SetCurrentSpread(25.04f);
    std::vector<std::pair<float, float>> positions;
    for (Transform* s : c->Segments) {
        EXPECT_EQ(s->parent(), &c->transform());
        positions.emplace_back(s->localPosition().x, s->localPosition().y);
    }
    // Pairs sort by x and then by y, so the check doesn't depend on which segment the ring starts
    // with.
    std::sort(positions.begin(), positions.end());
    // On the 0.1 grid: 25.04 is shown as 25.
    const std::vector<std::pair<float, float>> expected{{-25, 0}, {0, -25}, {0, 25}, {25, 0}};
    ASSERT_EQ(positions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(positions[i].first, expected[i].first, 1e-4f);
        EXPECT_NEAR(positions[i].second, expected[i].second, 1e-4f);
    }
}

TEST_F(HudFixture, TheOffsetTermUsesIntegerDivisionAndARebuildReplacesTheRing) {
    CrosshairController* c = MakeCrosshair(7);
    c->CrosshairRotationOffset = 4;
    Frame();
    ASSERT_EQ(c->Segments.size(), 7u);
    // The constant part is 360 / 7 in whole numbers, 51, plus the offset of 4. The first segment
    // therefore stands at 55 degrees, not at 55.43.
    EXPECT_NEAR(Roll(*c->Segments[0]), 51.f + 4.f, 1e-3f);
    // The step from one segment to the next is the exact 360 / 7, about 51.43, so the second
    // stands at about 106.43. Only the constant part is cut to a whole number.
    EXPECT_NEAR(Roll(*c->Segments[1]), 360.f / 7.f + 55.f, 1e-3f);
    c->SetSegmentCount(3);
    // Read with no frame in between: the seven old segments must already have left the parent when
    // SetSegmentCount returns, or the count would be ten.
    EXPECT_EQ(c->transform().childCount(), 3);
    EXPECT_EQ(c->Segments.size(), 3u);
}

TEST_F(HudFixture, SpreadSmoothsTowardTheTargetWithoutOvershootAndHidingTogglesTheRing) {
    CrosshairController* c = MakeCrosshair(4);
    Frame();
    // Accuracy 0 puts the target at the maximum of 50, while the ring still stands at its starting
    // minimum of 10.
    c->SetAccuracy(0);
    float previous = c->CurrentSpread();
    Frame();
    EXPECT_GT(c->CurrentSpread(), previous);
    EXPECT_LT(c->CurrentSpread(), 50.f);  // smoothed, not a jump
    for (int i = 0; i < 60; ++i) {
        Frame();
        // Equality is allowed because the spread stops changing once it has reached the target.
        EXPECT_GE(c->CurrentSpread(), previous);
        EXPECT_LE(c->CurrentSpread(), 50.f);
        previous = c->CurrentSpread();
    }
    c->SetHidenState(true);
    EXPECT_FALSE(c->sceneObject().activeSelf());
    c->SetHidenState(false);
    EXPECT_TRUE(c->sceneObject().activeSelf());
    // Hiding and showing the ring again leaves the same component as the singleton.
    EXPECT_EQ(CrosshairController::Singleton(), c);
}

// ---- damage indicator ----

namespace {
struct IndicatorScene {
    SceneObject* player;
    DamageIndicator* indicator;
};
// The indicator comes back without a player. A test has to run a frame and then call Setup before
// hits are shown. The duration is in seconds, and Offset bounds how far the size of an arc may
// differ, which the arc length test checks.
IndicatorScene MakeIndicator(float duration = 2) {
    SceneObject* player = SceneObject::Create("Player");
    SceneObject* hud = SceneObject::Create("DamageIndicator");
    Scene::BuildScope build(Peer::Current().scene());
    auto* d = hud->AddComponent<DamageIndicator>();
    d->Duration = duration;
    d->Offset = 6;
    return {player, d};
}
}  // namespace

TEST_F(HudFixture, ArcLengthFollowsTheDamage) {
    auto [player, d] = MakeIndicator();
    Frame();
    d->Setup(player->transform());
    // Each hit takes the next slot of the pool, so the three calls land in slots 0, 1 and 2.
    d->VisualizeAttackDirection({0, 0, 1}, 0, false);
    d->VisualizeAttackDirection({0, 0, 1}, 0.5f, false);
    // The last argument overrides the amount: the same damage of 0.5 now fills the whole ring.
    d->VisualizeAttackDirection({0, 0, 1}, 0.5f, true);
    EXPECT_FLOAT_EQ(d->damageIndocatorsPool[0]->fillAmount(), 0.03f);
    // The two partial hits fit a line that starts at 0.03 and rises by 0.33 per unit of damage:
    // 0.03 + 0.33 * 0.5 = 0.195. A hit with no damage thus still shows a sliver.
    EXPECT_FLOAT_EQ(d->damageIndocatorsPool[1]->fillAmount(), 0.195f);
    EXPECT_FLOAT_EQ(d->damageIndocatorsPool[2]->fillAmount(), 1.f);
    // Goes over the whole pool, including the arcs no hit has used yet.
    for (auto* arc : d->damageIndocatorsPool) {
        EXPECT_LE(std::fabs(arc->sizeDelta().x), 6.f);
        EXPECT_LE(std::fabs(arc->sizeDelta().y), 6.f);
    }
}

TEST_F(HudFixture, TheEleventhHitReusesTheFirstSlotAndRestartsItsTimer) {
    auto [player, d] = MakeIndicator(2);
    Frame();
    d->Setup(player->transform());
    // Ten hits use up the pool, so the next one wraps round to slot 0.
    for (int i = 0; i < 10; ++i) d->VisualizeAttackDirection({1, 0, 0}, 0.1f, false);
    peer.RunFor(1.5f);
    d->VisualizeAttackDirection({-1, 0, 0}, 0.9f, false);
    // Despite its name the field holds the slot the next hit will take: the eleventh hit went into
    // slot 0 and left it at 1.
    EXPECT_EQ(d->lastUsedIndicator, 1);
    DamageIndicatorObject* first = d->damageIndocatorsPool[0];
    EXPECT_EQ(first->attackVector, Vector3(-1, 0, 0));
    // Now 2.5 s after the first ten hits but 1 s after the eleventh. Had slot 0 kept its first
    // timer, it would have gone dark at 2 s like slot 1.
    peer.RunFor(1.f);
    EXPECT_TRUE(first->isDisplayed);
    EXPECT_TRUE(first->sceneObject().activeSelf());
    EXPECT_FALSE(d->damageIndocatorsPool[1]->isDisplayed);  // its 2 s are over
    EXPECT_FALSE(d->damageIndocatorsPool[1]->sceneObject().activeSelf());
    // 2.1 s after the eleventh hit, so the restarted timer has run out as well.
    peer.RunFor(1.1f);
    EXPECT_FALSE(first->isDisplayed);
}

TEST_F(HudFixture, AnArcFromBehindTurnsHalfACircleFurtherThanFromAhead) {
    auto [player, d] = MakeIndicator();
    Frame();
    // With the player turned, an arc measured against the world axes instead of the player would
    // no longer agree with one measured from the view.
    player->transform().SetRotation(Quaternion::Euler(0, 30, 0));
    d->Setup(player->transform());
    const Vector3 forward = player->transform().forward();
    // Five times as long and raised by 3: neither the length nor the height of the vector may
    // change the angle.
    d->VisualizeAttackDirection(forward * 5 + Vector3{0, 3, 0}, 0.2f, false);
    d->VisualizeAttackDirection(-forward, 0.2f, false);
    Frame();
    const float ahead = Roll(d->damageIndocatorsPool[0]->transform());
    const float behind = Roll(d->damageIndocatorsPool[1]->transform());
    // Adding 360 before fmod keeps the result positive. If ahead is 330 and behind is 150, then
    // -180 + 360 gives 180.
    EXPECT_NEAR(std::fmod(behind - ahead + 360.f, 360.f), 180.f, 0.05f);
    // A positive roll turns anticlockwise on screen, so a hit from the right is -90 and one from
    // the left is 90.
    EXPECT_NEAR(DamageIndicatorObject::AttackAngle({1, 0, 0}, {0, 0, 1}), -90.f, 1e-3f);
    EXPECT_NEAR(DamageIndicatorObject::AttackAngle({-1, 0, 0}, {0, 0, 1}), 90.f, 1e-3f);
    // An attack from straight above has no horizontal part and so no side to point at. The angle
    // is then 0, not NaN.
    EXPECT_FLOAT_EQ(DamageIndicatorObject::AttackAngle({0, 1, 0}, {0, 0, 1}), 0.f);
}

TEST_F(HudFixture, WithoutAPlayerTheIndicatorWarnsAndANewerIndicatorReplacesTheOlder) {
    auto [player, d] = MakeIndicator();
    Frame();
    LogCapture log;
    // Setup hasn't been called, so there is no player to measure the angle from. The call logs one
    // warning and leaves the pool unused.
    d->VisualizeAttackDirection({0, 0, 1}, 1, false);
    EXPECT_EQ(log.Count("DamageIndicator.VisualizeAttackDirection(), PlayerTransform is null", LogLevel::Warning), 1u);
    EXPECT_FALSE(d->damageIndocatorsPool[0]->isDisplayed);
    // A Ref turns false once its object is destroyed, whereas a raw pointer would dangle and
    // couldn't be tested.
    Ref<SceneObject> older = &d->sceneObject();
    auto [player2, d2] = MakeIndicator();
    Frame();
    EXPECT_FALSE(older);
    EXPECT_EQ(DamageIndicator::Singleton(), d2);
}

// ---- hit cross ----

TEST_F(HudFixture, HitCrossColoursRestartTheClipAndANewerManagerReplacesTheOlder) {
    HitcrossManager::Play();  // no manager yet: nothing happens
    MatchHud hud = BuildMatchHud();
    Frame();
    HitcrossManager* h = hud.hitcross;
    ASSERT_EQ(HitcrossManager::singleton(), h);
    h->HeadShotColor = {1, 0, 0, 1};
    HitcrossManager::Play(ColorPreset::HeadShotColor);
    EXPECT_EQ(h->HitCross->color, (Color{1, 0, 0, 1}));
    EXPECT_TRUE(h->anim->IsPlaying("hit"));
    peer.RunFor(0.2f);
    EXPECT_LT(h->HitCross->color.a, 1.f);  // fading
    HitcrossManager::Play();
    // The comparison includes alpha, so a new play must undo the fade of the last one as well as
    // its colour.
    EXPECT_EQ(h->HitCross->color, Color::white());
    EXPECT_NEAR(h->anim->time(), 0.f, 1e-6f);  // from the start again
    // A number outside the presets used here ends in plain white.
    HitcrossManager::Play(static_cast<ColorPreset>(7));
    EXPECT_EQ(h->HitCross->color, Color::white());
    HitcrossManager::Play(Color{0, 1, 0, 1});
    EXPECT_EQ(h->HitCross->color, (Color{0, 1, 0, 1}));
    // Longer than the clip, which stops by itself and leaves the cross fully transparent.
    peer.RunFor(1.f);
    EXPECT_FALSE(h->anim->isPlaying());
    EXPECT_FLOAT_EQ(h->HitCross->color.a, 0.f);

    Ref<HitcrossManager> older = h;
    auto* newer = SceneObject::Create("Hitcross2")->AddComponent<HitcrossManager>();
    Frame();
    EXPECT_FALSE(older);
    EXPECT_EQ(HitcrossManager::singleton(), newer);
}

// ---- status panel ----

struct HealthCase {
    float health;
    int shown;
};
class ShownHealthTest : public testing::TestWithParam<HealthCase> {};
// Halves go up, so 49.5 shows 50 while 49.4 shows 49, and a negative health shows 0.
TEST_P(ShownHealthTest, RoundsHalfUpAndNeverBelowZero) {
    EXPECT_EQ(PlayerStatusUI::ShownHealth(GetParam().health), GetParam().shown);
}
// NaN compares false with every number and has no defined conversion to int, so ShownHealth must
// settle it before converting. The table expects 0.
INSTANTIATE_TEST_SUITE_P(Table, ShownHealthTest,
                         testing::Values(HealthCase{-3.2f, 0}, HealthCase{49.5f, 50}, HealthCase{49.4f, 49},
                                         HealthCase{99.5f, 100}, HealthCase{0.5f, 1}, HealthCase{100, 100},
                                         HealthCase{std::nanf(""), 0}));

struct ColourCase {
    int hp;
    // "alert" and "warning" select the colour of the panel, and other text means white.
    const char* colour;
};
class HealthColourTest : public HudFixture, public testing::WithParamInterface<ColourCase> {};
// A colour applies strictly below its threshold. With a full health of 100, 50 is still white and
// 49 is warning, 25 is still warning and 24 is alert. Since 24 is below both limits, the alert has
// to be tested first.
TEST_P(HealthColourTest, AlertBeforeWarningAndThresholdsAreExclusive) {
    // The MatchHud is a temporary that only hands out pointers. The panel belongs to the scene and
    // outlives it.
    PlayerStatusUI* panel = BuildMatchHud().status;
    panel->HPWarningValue = 0.5f;
    panel->HPAlertValue = 0.25f;
    Frame();
    panel->UpdateHPValue(GetParam().hp);
    const std::string c = GetParam().colour;
    const Color expected = c == "alert" ? panel->HPAlertColor : (c == "warning" ? panel->HPWarningColor : Color::white());
    EXPECT_EQ(panel->SelfHPBar->color, expected);
    // Negative health reads 0 in the text and empties the bar, yet still takes the alert colour.
    EXPECT_EQ(panel->SelfHPValue->text(), std::to_string(std::max(GetParam().hp, 0)));
    EXPECT_FLOAT_EQ(panel->SelfHPBar->fillAmount(), static_cast<float>(std::max(GetParam().hp, 0)) / 100.f);
}
INSTANTIATE_TEST_SUITE_P(Table, HealthColourTest,
                         testing::Values(ColourCase{100, "white"}, ColourCase{50, "white"}, ColourCase{49, "warning"},
                                         ColourCase{25, "warning"}, ColourCase{24, "alert"}, ColourCase{-3, "alert"}));

TEST_F(HudFixture, AnInactivePanelIsNotReachedAndANewerPanelReplacesTheOlder) {
    MatchHud hud = BuildMatchHud();
    PlayerStatusUI* panel = hud.status;
    Frame();
    ASSERT_EQ(PlayerStatusUI::Singleton(), panel);
    panel->UpdateCarryingItemIcon(Ui::Sprite{"icon.akm"});
    panel->UpdateItemQuantity1(30);
    EXPECT_TRUE(panel->CarryingItemIcon->sceneObject().activeSelf());
    EXPECT_EQ(panel->CarryingItemIcon->sprite.name, "icon.akm");
    EXPECT_TRUE(panel->ItemQuantity1->sceneObject().activeSelf());
    EXPECT_EQ(panel->ItemQuantity1->text(), "30");
    // An empty optional hides the element, which is different from a quantity of zero: that one is
    // shown as "0" below.
    panel->UpdateCarryingItemIcon(std::nullopt);
    panel->UpdateItemQuantity1(std::nullopt);
    EXPECT_FALSE(panel->CarryingItemIcon->sceneObject().activeSelf());
    EXPECT_FALSE(panel->ItemQuantity1->sceneObject().activeSelf());
    panel->UpdateItemQuantity1(0);
    EXPECT_TRUE(panel->ItemQuantity1->sceneObject().activeSelf());
    EXPECT_EQ(panel->ItemQuantity1->text(), "0");

    panel->sceneObject().SetActive(false);
    // The singleton follows the active state at once, with no frame in between, so callers must
    // expect null while the panel is hidden.
    EXPECT_EQ(PlayerStatusUI::Singleton(), nullptr);
    panel->sceneObject().SetActive(true);
    EXPECT_EQ(PlayerStatusUI::Singleton(), panel);

    Ref<SceneObject> older = &panel->sceneObject();
    auto* newer = SceneObject::Create("Status2")->AddComponent<PlayerStatusUI>();
    Frame();
    Frame();
    EXPECT_FALSE(older);
    EXPECT_EQ(PlayerStatusUI::Singleton(), newer);

    // Replacing the status panel leaves this component in place, still the one BuildMatchHud made.
    ASSERT_EQ(ThirdEquipmentStatusUI::singleton(), hud.thirdEquipment);
    hud.thirdEquipment->SetIcon(Ui::Sprite{"icon.heg"});
    EXPECT_EQ(hud.thirdEquipment->Icon->sprite.name, "icon.heg");
}

namespace {

struct ScorePopUp {
    AddScoreEffect* effect;
    Ui::Text* text;
};
// Builds the pop-up by hand and wires its fields before the caller runs the first frame.
ScorePopUp MakeScorePopUp() {
    Ui::Canvas* canvas = Ui::CreateCanvas("Screen");
    Ui::Text* text = Ui::CreateText(canvas->sceneObject().GetComponent<Ui::RectTransform>(), "", 40);
    auto* anim = text->sceneObject().AddComponent<Animation>();
    // Without this a clip could start by itself, and the test couldn't tell that
    // ShowAddScoreEffect had started it.
    anim->playAutomatically = false;
    anim->AddClip(AnimationClip::Fade("AddScore", 1, 0, 1));
    auto* effect = text->sceneObject().AddComponent<AddScoreEffect>();
    effect->ScoreText = text;
    effect->Anim = anim;
    return {effect, text};
}

}  // namespace

TEST_F(HudFixture, KillsWithinThreeSecondsShowARunningTotal) {
    AddScoreEffect::ShowAddScoreEffect(100);  // no pop-up yet: nothing happens
    auto [effect, text] = MakeScorePopUp();
    Frame();
    ASSERT_EQ(AddScoreEffect::singleton(), effect);
    AddScoreEffect::ShowAddScoreEffect(100);
    EXPECT_EQ(text->text(), "+ 100");
    EXPECT_TRUE(effect->Anim->IsPlaying("AddScore"));
    // Just inside the three-second window. The third kill comes 5.8 s after the first, so its
    // total of 300 holds only if the window is counted from the latest kill.
    peer.RunFor(2.9f);
    AddScoreEffect::ShowAddScoreEffect(100);
    EXPECT_EQ(text->text(), "+ 200");
    peer.RunFor(2.9f);
    AddScoreEffect::ShowAddScoreEffect(100);
    EXPECT_EQ(text->text(), "+ 300") << "each kill restarts the window";
    // 3.05 s without a kill closes the window, and the total starts again from 100.
    peer.RunFor(3.05f);
    AddScoreEffect::ShowAddScoreEffect(100);
    EXPECT_EQ(text->text(), "+ 100");
    Object::Destroy(&effect->sceneObject());
    Frame();
    EXPECT_EQ(AddScoreEffect::singleton(), nullptr);
}

TEST_F(HudFixture, AFourthKillWithThreeRowsReusesTheFirstWhichGoesWithItsFirstTimer) {
    Ui::Canvas* canvas = Ui::CreateCanvas("Feed");
    auto* root = canvas->sceneObject().GetComponent<Ui::RectTransform>();
    auto* feed = root->sceneObject().AddComponent<KillFeedManager>();
    for (int i = 0; i < 3; ++i) {
        Ui::RectTransform* row = Ui::CreateUiObject("Row", root);
        row->sceneObject().AddComponent<Ui::HorizontalLayoutGroup>();
        auto* panel = row->sceneObject().AddComponent<KillFeedPanel>();
        panel->frstText = Ui::CreateText(row, "", 30);
        panel->sndText = Ui::CreateText(row, "", 30);
        panel->thrdText = Ui::CreateText(row, "", 30);
        // Rows start hidden, and a kill makes its row visible.
        row->sceneObject().SetActive(false);
        feed->KillFeeds.push_back(panel);
    }
    Frame();
    feed->AddToKillFeed("A", "[AKM]", "B");
    // The setup above leaves layoutGroup unset, so a value here was looked up by AddToKillFeed.
    EXPECT_TRUE(feed->KillFeeds[0]->layoutGroup) << "taken from the row on first use";
    peer.RunFor(1);
    feed->AddToKillFeed("C", "[M4A1]", "D");
    feed->AddToKillFeed("E", "[SVD]", "F");
    peer.RunFor(1);
    // Sent at 2 s, while all three rows are still in use. It overwrites row 0 instead of waiting
    // for a free one.
    feed->AddToKillFeed("G", "[P90]", "H");
    KillFeedPanel* first = feed->KillFeeds[0].get();
    EXPECT_EQ(first->frstText->text(), "G");
    EXPECT_EQ(first->sndText->text(), "[P90]");
    EXPECT_EQ(first->thrdText->text(), "H");
    // The row the next kill will take.
    EXPECT_EQ(feed->index, 1);
    // Row 1 shows that 4.1 s isn't enough to hide a row, so row 0, whose newest text is only 3.1 s
    // old, was hidden by the timer of its first kill.
    peer.RunFor(3.1f);  // 5.1 s after the first kill, 3.1 s after the fourth
    EXPECT_FALSE(first->sceneObject().activeSelf());
    EXPECT_TRUE(feed->KillFeeds[1]->sceneObject().activeSelf());
    peer.RunFor(1);
    EXPECT_FALSE(feed->KillFeeds[1]->sceneObject().activeSelf());
}
