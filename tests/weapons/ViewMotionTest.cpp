// The first-person weapon's motion on the virtual clock: the sight pose and field of view while raising and
// lowering the sight, the scope's lens only at full raise, sway bounded and settling, and the insert event
// that reaches the gun.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "game/weapons/AnimationEventRelays.h"
#include "game/weapons/FPSAimer.h"
#include "game/weapons/WeaponMoveMent.h"
#include "tests/support/TestPeer.h"

namespace Korvane {
namespace {

using namespace Engine;

constexpr float Frame = 1.f / 60.f;

struct ViewMotion : testing::Test {
    TestSupport::TestPeer peer{PeerOptions{"view"}};
    PeerScope scope{peer};
    Camera* camera = nullptr;
    SceneObject* weapon = nullptr;

    void SetUp() override {
        camera = SceneObject::Create("camera")->AddComponent<Camera>();
        camera->fieldOfView = 70;
        weapon = SceneObject::Create("weapon");
        weapon->transform().SetLocalPosition({0.2f, -0.2f, 0.35f});
    }
    template <class Aimer>
    Aimer* AddAimer() {
        auto* aimer = weapon->AddComponent<Aimer>();
        aimer->Target = &weapon->transform();
        aimer->aimPos = {0, -0.1f, 0.25f};
        aimer->aimRot = {0, 0, 5};
        aimer->SetAimField(40);
        aimer->Initialize(camera);
        return aimer;
    }
    // Share of the way from the hip pose to the sight pose, along the line between them.
    float Raised(const FPSAimer& aimer) const {
        const Vector3 hip = aimer.OrinPos, sight = aimer.aimPos;
        return Vector3::Dot(weapon->transform().localPosition() - hip, sight - hip) / (sight - hip).sqrMagnitude();
    }
    void Run(float seconds) { peer.RunFor(seconds, Frame); }
};

TEST_F(ViewMotion, PropertiesKeepTheirFloors) {
    auto* aimer = AddAimer<FPSAimer>();
    aimer->SetDelay(0.01f);
    aimer->SetAimField(2);
    EXPECT_FLOAT_EQ(aimer->Delay(), 0.05f);
    EXPECT_FLOAT_EQ(aimer->AimField(), 5.f);
}

// The field of view and the sight blend as the sight goes up and down again, sampled along the way.
TEST_F(ViewMotion, FieldOfViewAndSightBlendFollowTheAimOnTheClock) {
    auto* aimer = AddAimer<FPSAimer>();
    struct Sample {
        bool aiming;
        float seconds;             // run this long with `aiming`
        float fovMin, fovMax;      // the field of view afterwards
        float raisedMin, raisedMax;  // the sight blend afterwards, 0 hip … 1 sight
    };
    const Sample table[] = {
        {false, 0.5f, 69.99f, 70.01f, -0.001f, 0.001f},  // at the hip nothing moves
        {true, 0.05f, 60.f, 69.9f, 0.02f, 0.5f},          // on the way up
        {true, 0.15f, 40.5f, 55.f, 0.5f, 0.98f},          // most of the way
        {true, 1.0f, 40.f, 40.05f, 0.998f, 1.001f},       // arrived
        {false, 0.1f, 42.f, 60.f, 0.3f, 0.95f},           // coming down with the same smoothing
        {false, 1.0f, 69.95f, 70.f, -0.001f, 0.002f},     // back at the captured field of view
    };
    for (const Sample& s : table) {
        aimer->IsAiming = s.aiming;
        Run(s.seconds);
        EXPECT_GE(camera->fieldOfView, s.fovMin) << s.aiming << " +" << s.seconds;
        EXPECT_LE(camera->fieldOfView, s.fovMax) << s.aiming << " +" << s.seconds;
        EXPECT_GE(Raised(*aimer), s.raisedMin) << s.aiming << " +" << s.seconds;
        EXPECT_LE(Raised(*aimer), s.raisedMax) << s.aiming << " +" << s.seconds;
    }
}

TEST_F(ViewMotion, PuttingTheWeaponAwayWhileAimedRestoresTheFieldOfViewAtOnce) {
    auto* aimer = AddAimer<FPSAimer>();
    aimer->IsAiming = true;
    Run(1);
    ASSERT_LT(camera->fieldOfView, 41.f);
    weapon->SetActive(false);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 70.f);
}

// The lens shows only once the sight is within its distance of the sight pose, and goes as soon as the
// aim is released, giving back the parts it hid.
TEST_F(ViewMotion, TheScopeLensShowsOnlyAtFullRaise) {
    auto* scope = AddAimer<FPSAimer_Scope>();
    SceneObject* lens = SceneObject::Create("lens");
    SceneObject* body = SceneObject::Create("body");
    lens->SetActive(false);
    scope->Len = lens;
    scope->ObjectsToHideWhileLenActive = {body};
    scope->IsAiming = true;
    bool shownEarly = false;
    float shownAt = -1;
    for (int frame = 0; frame < 120; ++frame) {
        Run(Frame);
        const float distance = Vector3::Distance(weapon->transform().localPosition(), scope->aimPos);
        if (lens->activeSelf() && shownAt < 0) shownAt = distance;
        if (lens->activeSelf() && distance > scope->DistanceToActiveLen) shownEarly = true;
        EXPECT_NE(lens->activeSelf(), body->activeSelf());
    }
    EXPECT_FALSE(shownEarly);
    ASSERT_GE(shownAt, 0) << "the lens never showed";
    EXPECT_LE(shownAt, 0.02f);
    scope->IsAiming = false;
    Run(Frame);
    EXPECT_FALSE(lens->activeSelf());
    EXPECT_TRUE(body->activeSelf());
}

struct SwayFixture : ViewMotion {
    SceneObject* bodyYaw = nullptr;
    SceneObject* cameraPitch = nullptr;
    WeaponMoveMent* sway = nullptr;
    void SetUp() override {
        ViewMotion::SetUp();
        bodyYaw = SceneObject::Create("body");
        cameraPitch = SceneObject::Create("pitch");
        sway = SceneObject::Create("sway")->AddComponent<WeaponMoveMent>();
        sway->ObserveTargetHori = &bodyYaw->transform();
        sway->ObserveTargetVer = &cameraPitch->transform();
        Run(Frame);
    }
    Vector3 Offset() const { return sway->transform().localPosition(); }
};

// Fast turns push the weapon against the turn, never past MaxMove, and it settles once turning stops.
TEST_F(SwayFixture, SwayStaysWithinItsBoundsAndSettles) {
    struct Turn {
        float yawPerFrame, pitchPerFrame;  // degrees
        int frames;
    };
    const Turn table[] = {{2, 0, 30}, {-15, 6, 30}, {40, -40, 20}, {0, 0, 120}};
    float largestX = 0;
    for (const Turn& t : table)
        for (int frame = 0; frame < t.frames; ++frame) {
            bodyYaw->transform().SetEulerAngles({0, bodyYaw->transform().eulerAngles().y + t.yawPerFrame, 0});
            cameraPitch->transform().SetEulerAngles({cameraPitch->transform().eulerAngles().x + t.pitchPerFrame, 0, 0});
            Run(Frame);
            EXPECT_LE(std::fabs(Offset().x), sway->MaxMove.x + 1e-4f);
            EXPECT_LE(std::fabs(Offset().y), sway->MaxMove.y + 1e-4f);
            largestX = std::fmax(largestX, std::fabs(Offset().x));
        }
    EXPECT_GT(largestX, sway->MaxMove.x * 0.5f) << "fast turns moved the weapon";
    EXPECT_NEAR(Offset().x, 0, 1e-4f);
    EXPECT_NEAR(Offset().y, 0, 1e-4f);
}

TEST_F(SwayFixture, AYawAcrossNorthCountsAsTheShortTurn) {
    bodyYaw->transform().SetEulerAngles({0, 350, 0});
    Run(Frame);
    bodyYaw->transform().SetEulerAngles({0, 10, 0});
    Run(Frame);
    EXPECT_FLOAT_EQ(sway->HoriDeltaRot, 20.f);
}

TEST_F(SwayFixture, AimingSwapsInTheTighterSetOnlyWhenTheStateChanges) {
    sway->SetMovementState(true);
    EXPECT_EQ(sway->MaxMove, sway->ADSMaxMove);
    sway->MaxMove = {1, 1};
    sway->SetMovementState(true);  // same state: nothing copied
    EXPECT_EQ(sway->MaxMove, Vector2(1, 1));
    sway->SetMovementState(false);
    EXPECT_EQ(sway->MaxMove, sway->DefaultMaxMove);
}

// ---- animation events ----

TEST_F(ViewMotion, TheInsertEventReachesItsHandlerUnlessOnlyLogged) {
    SceneObject* gun = SceneObject::Create("gun");
    struct Counter : Component {
        int inserts = 0;
        void Awake() override { OnMessage("Reload_OnOneBulletInsert", [this] { ++inserts; }); }
    };
    auto* counter = gun->AddComponent<Counter>();
    auto* relay = weapon->AddComponent<AnimEvent_OnInsertOneBullet>();
    relay->EventHandler = gun;
    weapon->SendMessage(AnimEvent_OnInsertOneBullet::EventMessage);
    EXPECT_EQ(counter->inserts, 1);
    LogCapture log;
    relay->DebugLogEventOnly = true;
    weapon->SendMessage(AnimEvent_OnInsertOneBullet::EventMessage);
    EXPECT_EQ(counter->inserts, 1);
    EXPECT_TRUE(log.Contains("AnimEvent_OnInsertOneBullet.BulletInsertEvent()"));
}


}  // namespace
}  // namespace Korvane
