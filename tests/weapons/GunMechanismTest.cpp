/*
 * Drives the gun mechanism without a real gun: a recording component feeds it input and motion
 * once per frame and logs the callbacks it makes. Tests set the input fields, advance the peer's
 * clock, then read the logged shots and events. Input stays as set until a test changes it, so a
 * trigger left true is a held trigger. The later parts replay catalogue guns against the server's
 * hit check, using the same settings for both sides, and check the shot geometry functions on
 * their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "game/player/EquipmentDatabase.h"
#include "game/player/damage/HitClaimValidator.h"
#include "game/weapons/GunAccuracy.h"
#include "game/weapons/GunMechanism.h"
#include "tests/support/TestPeer.h"
#include "tests/weapons/CatalogueGuns.h"

using namespace Korvane::Engine;
using namespace Korvane::Tessary;

namespace {

// A gun body that drives the mechanism the way the gun component does and records what happened.
class RecordingGun : public Component, public IGunMechanismHost {
public:
    GunMechanism mechanism{*this, *this};
    GunControlInput input;
    // On the ground, standing, at rest, with a target speed of 4. From this state the ideal
    // accuracy is 90, which the accuracy tests take as their starting point.
    GunMotionState motion{true, false, {}, 4.f};
    bool running = false;
    GunFrameState last;

    struct Shot {
        long long frame;
        float time;
        float accuracy;
        int ammoAfter;
    };
    std::vector<Shot> shots;
    std::vector<std::string> events;

    void Update() override {
        // While the weapon is not ready the mechanism is not stepped at all, so last keeps the
        // state of the last ready frame. Read it only after a frame in which the gun was ready.
        if (!mechanism.IsWeaponReady(Time::time())) return;
        last = mechanism.Step(input, motion, running, Time::time(), Time::deltaTime());
    }

    void OnLocalShotEffects(bool aiming) override { events.push_back(aiming ? "effects(aim)" : "effects"); }
    void OnBoltCycleStarted() override { events.push_back("bolt"); }
    void BulletRaycast() override {
        // The mechanism has already taken the round and applied the shot's accuracy loss when it
        // calls this. A first shot from 30 rounds at accuracy 90 is therefore recorded as 29
        // rounds and 89.
        shots.push_back({Time::frameCount(), Time::time(), mechanism.accuracy().CurrentAccuracy(), mechanism.AmmoInMag});
    }
    void OnMagazineReloadStarted() override { events.push_back("mag start"); }
    void OnMagazineReloadFinished() override { events.push_back("mag done"); }
    void OnShellReloadStarted() override { events.push_back("shell start"); }
    void OnShellInserted() override { events.push_back("shell"); }
    void OnShellReloadFinished() override { events.push_back("shell done"); }
    void OnShellReloadInterrupted() override { events.push_back("ReloadInterrupt"); }

    int Count(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
};

struct GunFixture : testing::Test {
    Korvane::TestSupport::TestPeer peer{PeerOptions{"gun"}};
    PeerScope scope{peer};
    RecordingGun* gun = nullptr;

    void SetUp() override {
        gun = SceneObject::Create("gun")->AddComponent<RecordingGun>();
        gun->mechanism.IsLocal = true;
        gun->mechanism.settings.holdTime = 0;
        // Makes the gun ready without a call to Hold, since any clock value is later than -1.
        // Tests about holding set holdTime and call Hold themselves.
        gun->mechanism.weaponReadyAfter = -1;
        // Wakes the component and moves the clock past the first fire interval (lastFireTime starts at 0).
        peer.RunFor(0.5f);
    }
    void Run(float seconds, float step = 1.f / 60.f) { peer.RunFor(seconds, step); }
};

}  // namespace

struct IntervalCase {
    float frameStep;
};

class FireIntervalTest : public GunFixture, public testing::WithParamInterface<IntervalCase> {};

TEST_P(FireIntervalTest, HeldTriggerFiresOncePerIntervalAtTheFirstLaterFrame) {
    const float step = GetParam().frameStep;
    gun->mechanism.settings.FireInterval = 0.1f;
    gun->mechanism.settings.MagSize = gun->mechanism.AmmoInMag = 1000;
    gun->input.IsTriggerPulled = true;
    std::vector<float> frameTimes;
    // Covers two seconds at the given step. With a step of 0.07 the next frame after a shot is
    // still inside the 0.1 interval, so shots come every second frame, 0.14 apart. With 0.23 each
    // frame is late enough, yet it may give one shot and no catch-up shots.
    for (int i = 0; i < static_cast<int>(2.f / step); ++i) {
        peer.RunFrame(step);
        frameTimes.push_back(Time::time());
    }
    ASSERT_GE(gun->shots.size(), 2u);
    for (std::size_t i = 1; i < gun->shots.size(); ++i) {
        const auto& prev = gun->shots[i - 1];
        const auto& shot = gun->shots[i];
        EXPECT_GT(shot.frame, prev.frame) << "two shots in one frame";
        EXPECT_GT(shot.time, prev.time + 0.1f);
        // The frame before this shot was not yet later than the interval's end.
        const float before = shot.time - step;
        EXPECT_LE(before, prev.time + 0.1f + 1e-5f) << "shot " << i << " came a frame late";
    }
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, FireIntervalTest,
                         testing::Values(IntervalCase{1.f / 60.f}, IntervalCase{1.f / 144.f}, IntervalCase{0.07f},
                                         IntervalCase{0.23f}));

TEST_F(GunFixture, NothingRunsUntilHoldTimeHasPassedNorAfterUnHold) {
    gun->mechanism.settings.holdTime = 1;
    // The clock is already past zero here, so readiness has to count from the moment of Hold. At
    // 0.95 s nothing may fire, and at about 1.05 s the held trigger has produced its first shot.
    gun->mechanism.Hold(Time::time());
    const float heldAt = Time::time();
    gun->input.IsTriggerPulled = true;
    Run(0.95f);
    EXPECT_TRUE(gun->shots.empty());
    Run(0.1f);
    ASSERT_EQ(gun->shots.size(), 1u);
    EXPECT_GT(gun->shots[0].time, heldAt + 1.f);
    gun->mechanism.UnHold();
    const auto before = gun->shots.size();
    // The trigger is still held during these three seconds, so the silence comes from UnHold
    // alone, which moves the ready time to FLT_MAX.
    Run(3.f);
    EXPECT_EQ(gun->shots.size(), before);
    EXPECT_EQ(gun->mechanism.weaponReadyAfter, FLT_MAX);
}

TEST_F(GunFixture, BoltActionDropsTheSightUntilTheIntervalPassesAndStartsTheBoltOnLocalShots) {
    gun->mechanism.settings.fireType = FireType::boltAction;
    gun->mechanism.settings.FireInterval = 1.2f;
    // The first interval is measured from time zero, and SetUp has used just 0.5 s of the 1.2.
    // Without this extra second the single frame below would not fire.
    Run(1.f);
    gun->input.IsAimPressed = true;
    gun->input.IsTriggerPulled = true;
    peer.RunFrame(1.f / 60.f);
    ASSERT_EQ(gun->shots.size(), 1u);
    EXPECT_FLOAT_EQ(gun->shots[0].accuracy, 95.f);  // aimed at the moment of the shot
    // The shot is taken with the sight up, and the sight drops within the same frame. Aim stays
    // pressed from here on: 1.0 s after the shot the sight is still down, and at 1.3 s, past the
    // 1.2 interval, it returns with no new press.
    EXPECT_FALSE(gun->last.IsAiming);
    EXPECT_TRUE(gun->last.IsRunLockByEquipment);
    EXPECT_EQ(gun->Count("bolt"), 1);
    gun->input.IsTriggerPulled = false;
    Run(1.f);
    EXPECT_FALSE(gun->last.IsAiming);
    Run(0.3f);
    EXPECT_TRUE(gun->last.IsAiming);
    ASSERT_TRUE(gun->last.EquipmentSpeedMultiplier.has_value());
    EXPECT_FLOAT_EQ(*gun->last.EquipmentSpeedMultiplier, 0.8f);
}

// ---- accuracy ----

struct IdealCase {
    const char* name;
    GunMotionState motion;
    float ideal;
};

class IdealAccuracyTest : public testing::TestWithParam<IdealCase> {};

// On the ground the rows follow 90 - 20 * speed / target speed, with speed as the full length of
// the velocity, vertical part included. The ratio is not capped: 6 over 4 gives 90 - 30 = 60. In
// the air the value is a flat 80, and a target speed of zero gives 90 instead of a division by
// zero.
TEST_P(IdealAccuracyTest, FollowsSpeedCrouchAndGround) {
    GunAccuracy a;
    EXPECT_NEAR(a.IdealAccuracy(GetParam().motion), GetParam().ideal, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdealAccuracyTest,
    testing::Values(IdealCase{"still", {true, false, {0, 0, 0}, 4}, 90},
                    IdealCase{"fullSpeed", {true, false, {4, 0, 0}, 4}, 70},
                    IdealCase{"halfSpeedDiagonal", {true, false, {0, 0, 2}, 4}, 80},
                    IdealCase{"verticalCounts", {true, false, {0, 3, 0}, 4}, 75},
                    IdealCase{"fasterThanTargetGoesBelowWorse", {true, false, {6, 0, 0}, 4}, 60},
                    IdealCase{"crouchedFull", {true, true, {2, 0, 0}, 2}, 70},
                    IdealCase{"airborneIgnoresSpeed", {false, true, {9, 0, 0}, 4}, 80},
                    IdealCase{"noTargetSpeed", {true, false, {1, 0, 0}, 0}, 90}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GunFixture, AnAimedShotWhileRunningAndAirborneUsesTheAimAccuracy) {
    gun->motion = {false, false, {6, 2, 0}, 4};
    gun->running = true;
    gun->input.IsAimPressed = true;
    gun->input.IsTriggerPulled = true;
    peer.RunFrame(1.f / 60.f);
    ASSERT_EQ(gun->shots.size(), 1u);
    EXPECT_FLOAT_EQ(gun->shots[0].accuracy, 95.f);
    // Pulled back to the airborne ideal within the same frame.
    EXPECT_FLOAT_EQ(gun->mechanism.accuracy().CurrentAccuracy(), 80.f);
    EXPECT_TRUE(gun->last.CrosshairHidden);
}

struct SettleCase {
    bool crouched;
    float settlesAt;
};

class ContinuousFireTest : public GunFixture, public testing::WithParamInterface<SettleCase> {};

// Standing fire drops a point per shot from 90 and levels out at 70 after twenty shots; crouched
// fire levels out at 80 after ten. The enlarged magazine matters because the default 30 rounds
// would run out and bring a reload into the measurement.
TEST_P(ContinuousFireTest, SettlesWhereShotsStopLoweringIt) {
    gun->motion.crouched = GetParam().crouched;
    gun->mechanism.settings.MagSize = gun->mechanism.AmmoInMag = 100;
    gun->input.IsTriggerPulled = true;
    Run(5.f);
    ASSERT_GE(gun->shots.size(), 30u);
    // Each of the first shots loses exactly one point, starting from 90.
    EXPECT_FLOAT_EQ(gun->shots[0].accuracy, 89.f);
    EXPECT_FLOAT_EQ(gun->shots[1].accuracy, 88.f);
    EXPECT_FLOAT_EQ(gun->shots.back().accuracy, GetParam().settlesAt);
    EXPECT_FLOAT_EQ(gun->mechanism.accuracy().CurrentAccuracy(), GetParam().settlesAt);
}

INSTANTIATE_TEST_SUITE_P(Stance, ContinuousFireTest, testing::Values(SettleCase{false, 70}, SettleCase{true, 80}));

TEST_F(GunFixture, RecoveryStartsAfterTheQuietTimeAtItsRateAndStopsAtTheIdeal) {
    gun->mechanism.settings.MagSize = gun->mechanism.AmmoInMag = 100;
    gun->input.IsTriggerPulled = true;
    Run(4.f);
    gun->input.IsTriggerPulled = false;
    const float lastShot = gun->shots.back().time;
    ASSERT_FLOAT_EQ(gun->mechanism.accuracy().CurrentAccuracy(), 70.f);

    // At 150 points per second a step of 0.01 restores 1.5 points. The climb from 70 to 90 thus
    // takes fourteen frames, the last one clipped at 90, after a quiet time of 0.3 s. One second
    // of frames leaves ample room for both.
    const float step = 0.01f;
    float previous = 70.f;
    bool reachedIdeal = false;
    for (int i = 0; i < 100; ++i) {
        peer.RunFrame(step);
        const float now = Time::time();
        const float a = gun->mechanism.accuracy().CurrentAccuracy();
        if (now <= lastShot + 0.3f) {
            EXPECT_FLOAT_EQ(a, 70.f) << "recovered too early at " << now - lastShot;
        } else if (!reachedIdeal) {
            EXPECT_NEAR(a, std::fmin(previous + 150.f * step, 90.f), 1e-3f);
        }
        EXPECT_LE(a, 90.f);
        reachedIdeal = reachedIdeal || a == 90.f;
        previous = a;
    }
    EXPECT_TRUE(reachedIdeal);
}

// ---- reloads ----

TEST_F(GunFixture, AnEmptyMagazineStartsOneReloadAndAHeldTriggerNeitherFiresNorRestartsIt) {
    gun->mechanism.AmmoInMag = 0;
    gun->input.IsTriggerPulled = true;
    // The default reload ends between 1.9 and 2.1 s. The trigger is held throughout, so a
    // mechanism that treated each held frame as a new request would log more than one start. Once
    // the magazine is full the same held trigger fires, leaving 29 of 30.
    Run(1.9f);
    EXPECT_EQ(gun->Count("mag start"), 1);
    EXPECT_TRUE(gun->shots.empty());
    EXPECT_TRUE(gun->last.CrosshairHidden);
    Run(0.2f);
    EXPECT_EQ(gun->Count("mag done"), 1);
    EXPECT_EQ(gun->Count("mag start"), 1);
    EXPECT_FALSE(gun->shots.empty());
    EXPECT_EQ(gun->shots[0].ammoAfter, 29);
}

TEST_F(GunFixture, ReloadPressedStartsAMagazineReloadOnlyWhenNotFull) {
    gun->input.IsReloadPressed = true;
    Run(0.5f);
    EXPECT_EQ(gun->Count("mag start"), 0);
    gun->mechanism.AmmoInMag = 12;
    // Reload remains pressed after the magazine fills. The count of one shows that a full magazine
    // blocks a second start as well as the first attempt above.
    Run(2.5f);
    EXPECT_EQ(gun->Count("mag start"), 1);
    EXPECT_EQ(gun->mechanism.AmmoInMag, 30);
}

TEST_F(GunFixture, SwitchingAwayCancelsAMagazineReloadAndKeepsTheOldCount) {
    gun->mechanism.AmmoInMag = 7;
    gun->input.IsReloadPressed = true;
    peer.RunFrame(1.f / 60.f);
    ASSERT_TRUE(gun->mechanism.IsReloading());
    // Released so that holding the gun again below cannot begin a new reload and hide what
    // happened to the count.
    gun->input.IsReloadPressed = false;
    Run(1.f);
    gun->mechanism.UnHold();
    EXPECT_FALSE(gun->mechanism.IsReloading());
    // Longer than the whole reload, to show that the cancelled one does not finish later. Rounds
    // are added at the end of a magazine reload, so the count is still 7.
    Run(3.f);
    EXPECT_EQ(gun->Count("mag done"), 0);
    gun->mechanism.Hold(Time::time());
    Run(0.1f);
    EXPECT_EQ(gun->mechanism.AmmoInMag, 7);
}

struct ShellCase {
    const char* name;
    bool local;
    bool shootAfterFirstInsert;
    int ammoAtEnd;
    bool stillReloading;
    std::vector<std::string> events;
};

class ShellReloadTest : public GunFixture, public testing::WithParamInterface<ShellCase> {};

TEST_P(ShellReloadTest, Sequence) {
    const ShellCase& c = GetParam();
    auto& m = gun->mechanism;
    m.IsLocal = c.local;
    m.settings.reloadType = ReloadType::InsertOneByOne;
    m.settings.MagSize = 5;
    m.AmmoInMag = 3;
    gun->input.IsReloadPressed = true;
    peer.RunFrame(1.f / 60.f);
    gun->input.IsReloadPressed = false;
    ASSERT_TRUE(m.IsReloading());
    // The test raises the insert events itself, so shells do not depend on the clock. From 3 of 5,
    // two inserts give 5 and end the reload. A local shot between them goes 3, 4, 3 and the second
    // insert is ignored. A shot by a non-local gun goes 3, 4, 3, 4 with the reload still open.
    m.Reload_OnOneBulletInsert();
    if (c.shootAfterFirstInsert) {
        gun->input.IsTriggerPulled = true;
        peer.RunFrame(1.f / 60.f);
        gun->input.IsTriggerPulled = false;
    }
    m.Reload_OnOneBulletInsert();
    peer.RunFrame(1.f / 60.f);
    EXPECT_EQ(m.AmmoInMag, c.ammoAtEnd);
    EXPECT_EQ(m.IsReloading(), c.stillReloading);
    EXPECT_EQ(gun->events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellReloadTest,
    testing::Values(
        ShellCase{"twoMissingEndsByItself", true, false, 5, false, {"shell start", "shell", "shell", "shell done"}},
        // The interrupting shot fires with the shell already inserted; a late insert event adds nothing.
        ShellCase{"localShotInterrupts", true, true, 3, false, {"shell start", "shell", "effects", "ReloadInterrupt"}},
        // Without the local player's interruption the reload carries on through the shot.
        ShellCase{"botShotDoesNotInterrupt", false, true, 4, true, {"shell start", "shell", "shell"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GunFixture, SwitchingAwayInterruptsAShellReloadAndKeepsInsertedShells) {
    auto& m = gun->mechanism;
    m.settings.reloadType = ReloadType::InsertOneByOne;
    m.settings.MagSize = 6;
    m.AmmoInMag = 0;
    gun->input.IsTriggerPulled = true;  // empty: the pull becomes a reload request
    peer.RunFrame(1.f / 60.f);
    gun->input.IsTriggerPulled = false;
    EXPECT_TRUE(gun->shots.empty());
    m.Reload_OnOneBulletInsert();
    // Shells count as soon as they are inserted, unlike a magazine's rounds, so putting the gun
    // away keeps the one already in.
    m.UnHold();
    EXPECT_EQ(m.AmmoInMag, 1);
    EXPECT_FALSE(m.IsReloading());
    EXPECT_EQ(gun->Count("ReloadInterrupt"), 1);
}

// ---- the server's view of the same gun ----

// Every catalogue gun fires a full magazine through its mechanism; each shot's pellets, claimed at the
// moment of the shot, pass the server's hit check built from the same record, and one pellet more does not.
TEST_F(GunFixture, EveryCatalogueGunsShotsPassTheHitCheckBuiltFromItsRecord) {
    auto database = WeaponDatabase::EquipmentDatabase::Default();
    ASSERT_TRUE(database);
    // The entries hold references into the database, so it must stay alive for as long as this
    // list is used.
    const auto guns = Korvane::Tessary::Testing::CatalogueGuns(*database);
    for (const auto& [config, parameters, shotgun] : guns) {
        std::vector<std::string> errors;
        gun->mechanism.ApplySettings(
            GunSettings::FromJson(parameters, errors, shotgun ? GunSettings::ShotGunDefaults() : GunSettings{}));
        // Gives every gun the same twenty rounds, so that no reload falls between the shots and
        // the loop's target can be reached from one magazine.
        gun->mechanism.settings.MagSize = gun->mechanism.AmmoInMag = 20;
        gun->shots.clear();
        gun->input.IsTriggerPulled = true;
        for (int frame = 0; frame < 10000 && gun->shots.size() < 20; ++frame) peer.RunFrame(1.f / 60.f);
        gun->input.IsTriggerPulled = false;
        ASSERT_EQ(gun->shots.size(), 20u) << config.ID;

        const GunSettings& rules = gun->mechanism.settings;
        const int rays = shotgun ? rules.BulletEachShot : 1;
        const GunHitProfile profile = rules.HitProfile(rays);
        EXPECT_EQ(profile.PelletsPerShot, rays) << config.ID;
        HitClaimValidator validator;
        // A new validator per gun starts with no earlier claims, and a burst of one removes the
        // slack that would let an extra claim through. With eight pellets per shot, eight claims
        // at one shot's time pass and a ninth at that time is refused.
        validator.settings.BurstShots = 1;
        const HitClaim claim{rules.Damage, static_cast<std::int32_t>(rules.damageType), {0, 0, -5}};
        const HitScene scene{{0, 1.6f, 0}, {0, 0, 5}};
        for (const auto& shot : gun->shots)
            for (int pellet = 0; pellet < rays; ++pellet)
                EXPECT_EQ(validator.Validate(true, &profile, claim, scene, shot.time, nullptr), HitRefusal::None)
                    << config.ID << " at " << shot.time;
        EXPECT_EQ(validator.Validate(true, &profile, claim, scene, gun->shots.back().time, nullptr),
                  HitRefusal::FasterThanFireInterval)
            << config.ID;
        Run(1);
    }
    // An empty catalogue would skip the loop and pass without checking a single gun.
    EXPECT_GT(guns.size(), 1u);
}

// ---- shot geometry ----

TEST(ShotGeometry, SpreadIsASquareOfHundredMinusAccuracyAtTheReferenceDistance) {
    // Each sideways offset is the random factor times (100 - accuracy), at a forward distance of
    // 620. Accuracy 90 with factor 1 gives 10, accuracy 0 with factor 0.5 gives 50, and accuracy
    // 100 gives a straight line.
    EXPECT_EQ(LocalShotVector(1, -1, 90), Vector3(10, -10, 620));
    EXPECT_EQ(LocalShotVector(0.5f, 0, 0), Vector3(50, 0, 620));
    EXPECT_EQ(LocalShotVector(1, 1, 100), Vector3(0, 0, 620));
    const float degrees = std::atan(10.f / 620.f) * Mathf::Rad2Deg;
    EXPECT_NEAR(degrees, 0.92f, 0.01f);
}

TEST(ShotGeometry, AMissEndsAHundredUnitsAlongTheShotLine) {
    const Vector3 origin{1, 2, 3};
    // Before rotation this vector is (12, -28, 620), far longer than 100, so the end point must be
    // scaled to the fixed length and not simply added to the origin.
    const Vector3 d = Quaternion::Euler(10, 30, 0) * LocalShotVector(0.3f, -0.7f, 60);
    const Vector3 end = MissEndPoint(origin, d);
    EXPECT_NEAR(Vector3::Distance(origin, end), 100.f, 1e-3f);
    EXPECT_NEAR(Vector3::Angle(end - origin, d), 0.f, 0.05f);
}

TEST(ShotGeometry, ImpactRotationTurnsUpOntoTheNormal) {
    // The normals are unit length, as a rotated up vector is. They include up itself, where no
    // turn is needed, two horizontal walls and a slope.
    for (Vector3 n : {Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, -1}, Vector3(0.6f, 0.8f, 0)}) {
        const Vector3 up = Quaternion::Euler(ImpactRotationEuler(n)) * Vector3::up();
        EXPECT_NEAR(Vector3::Distance(up, n), 0.f, 1e-3f) << n.x << "," << n.y << "," << n.z;
    }
}
