#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "engine/core/Time.h"
#include "game/content/PlayerTemplate.h"
#include "game/control/MovementLimits.h"
#include "netcode/MoveCheck.h"
#include "tests/control/ControlTestSupport.h"

namespace Korvane::Tessary::Control {
namespace {

using Engine::Vector3;

TEST(MovementLimits, TheFastestTargetSpeedUnderTheModifiers) {
    const MovementSettings s;
    struct Case {
        MovementModifiers modifiers;
        float across;
    } cases[] = {
        {{1, 1, false}, 10},     // running forward
        {{1, 1, true}, 5},       // run locked: walking forward
        {{1, 0.5f, true}, 2.5f}, // a zombie's hit: half speed, no running
        {{1.1f, 1, false}, 11},  // a light gun
    };
    for (const Case& c : cases) {
        const Netcode::MoveLimits limits = MovementLimits(s, c.modifiers);
        EXPECT_FLOAT_EQ(limits.horizontalSpeed, c.across);
        EXPECT_NEAR(limits.riseSpeed, std::max(std::sqrt(2 * 9.81f * 1.1f), c.across * std::tan(50 * Engine::Mathf::Deg2Rad)),
                    1e-4f);
        EXPECT_FLOAT_EQ(limits.gravity, 9.81f);
    }
}

// The cache answers as the limits themselves do after any one of the settings or modifiers changes, and
// after it changes back. Each new value moves the limits, so a change the cache missed would show.
TEST(MovementLimits, TheCacheAnswersAfterAnyChange) {
    using Limits = Netcode::MoveLimits;
    const auto same = [](const Limits& a, const Limits& b) {
        return a.horizontalSpeed == b.horizontalSpeed && a.riseSpeed == b.riseSpeed && a.gravity == b.gravity &&
               a.stepHeight == b.stepHeight;
    };
    struct Case {
        const char* name;
        void (*change)(MovementSettings&, MovementModifiers&);
    } cases[] = {
        {"forward speed", [](MovementSettings& s, MovementModifiers&) { s.forwardSpeed = 8; }},
        {"backward speed", [](MovementSettings& s, MovementModifiers&) { s.backwardSpeed = 20; }},
        {"strafe speed", [](MovementSettings& s, MovementModifiers&) { s.strafeSpeed = 20; }},
        {"run factor", [](MovementSettings& s, MovementModifiers&) { s.runSpeedMultiplier = 3; }},
        {"crouch factor", [](MovementSettings& s, MovementModifiers&) { s.crouchSpeedMultiplier = 3; }},
        {"jump height", [](MovementSettings& s, MovementModifiers&) { s.jumpHeight = 20; }},
        {"gravity", [](MovementSettings& s, MovementModifiers&) { s.gravity = 20; }},
        {"slope", [](MovementSettings& s, MovementModifiers&) { s.maxSlopeAngle = 60; }},
        {"step", [](MovementSettings& s, MovementModifiers&) { s.stepHeight = 0.3f; }},
        {"equipment", [](MovementSettings&, MovementModifiers& m) { m.equipment = 1.5f; }},
        {"debuff", [](MovementSettings&, MovementModifiers& m) { m.debuff = 0.5f; }},
        {"run lock", [](MovementSettings&, MovementModifiers& m) { m.runLocked = true; }},
        {"control lock", [](MovementSettings&, MovementModifiers& m) { m.controlLocked = true; }},
        {"death", [](MovementSettings&, MovementModifiers& m) { m.dead = true; }},
    };
    MovementLimitsCache cache;
    const MovementSettings baseSettings;
    const MovementModifiers baseModifiers;
    const Limits base = MovementLimits(baseSettings, baseModifiers);
    EXPECT_TRUE(same(cache.Of(baseSettings, baseModifiers), base));
    for (const Case& c : cases) {
        MovementSettings s = baseSettings;
        MovementModifiers m = baseModifiers;
        c.change(s, m);
        const Limits changed = MovementLimits(s, m);
        ASSERT_FALSE(same(changed, base)) << c.name << " does not move the limits";
        EXPECT_TRUE(same(cache.Of(s, m), changed)) << c.name;
        EXPECT_TRUE(same(cache.Of(s, m), changed)) << c.name << ", asked again";
        EXPECT_TRUE(same(cache.Of(baseSettings, baseModifiers), base)) << c.name << ", changed back";
    }
}

// The real controller moves on the virtual clock; each of its moves, reported at the send rate, goes
// through the server's check under the limits the server imposes. An honest client is always accepted;
// a client that ignores what the server imposes is put back.
struct MoveCase {
    const char* name;
    float startHeight;             // feet above the floor, metres
    bool forward, run, jump;
    MovementModifiers server;      // what the server imposes
    MovementModifiers client;      // what the client's controller applies
    float clientJumpHeight;
    bool accepted;
};

// Frames per second of the client, and reports per second it sends.
struct Rates {
    int frames, sends;
};

class MoveCheckTable : public ControllerFixture, public testing::WithParamInterface<std::tuple<MoveCase, Rates>> {};

TEST_P(MoveCheckTable, TheServerAcceptsWhatTheControllerDoes) {
    const MoveCase& c = std::get<0>(GetParam());
    const Rates rates = std::get<1>(GetParam());
    const MovementSettings serverSettings = controller->movementSettings();
    controller->movement()->jumpHeight = c.clientJumpHeight;
    controller->ServerSpeedDebuffMultiplier = c.client.debuff;
    controller->IsRunLockByServer = c.client.runLocked;
    body->transform().SetPosition({0, c.startHeight, 0});
    controller->SetEnabled(true);
    Step(1);

    Netcode::MoveCheck check;
    check.tolerance = PlayerTemplate::MoveCheckTolerance;
    check.Reset(body->transform().position());
    controller->Inputs.SetMoveDirection(c.forward ? Vector3{0, 0, 1} : Vector3::zero());
    controller->Inputs.SetRun(c.run);
    controller->Inputs.SetJump(c.jump);

    const float frame = 1.f / rates.frames, sendInterval = 1.f / rates.sends;
    float lastSent = Engine::Time::time(), fastestFall = 0;
    int refused = 0, moves = 0;
    for (int i = 0; i < 4 * rates.frames; ++i) {
        peer.RunFrame(frame);
        fastestFall = std::max(fastestFall, -controller->movement()->velocity().y);
        const float now = Engine::Time::time();
        if (now - lastSent < sendInterval - 1e-4f) continue;
        ++moves;
        const Vector3 reported = body->transform().position();
        if (!check.Accept(MovementLimits(serverSettings, c.server), reported, now - lastSent)) {
            ++refused;
            body->transform().SetPosition(check.position());  // what the correction does on the client
        }
        lastSent = now;
    }
    EXPECT_GE(moves, 3 * rates.sends);
    EXPECT_EQ(refused == 0, c.accepted) << refused << " of " << moves << " moves refused";
    if (c.startHeight > 20) {
        EXPECT_GT(fastestFall, 20.f) << "the fall is faster than any run";
        EXPECT_LT(body->transform().position().y, 0.1f) << "landed";
    }
}

constexpr MovementModifiers Free{1, 1, false};
constexpr MovementModifiers Zombied{1, 0.5f, true};
constexpr MovementModifiers RunLocked{1, 1, true};

INSTANTIATE_TEST_SUITE_P(
    Table, MoveCheckTable,
    testing::Combine(testing::Values(MoveCase{"FallFrom30m", 30, false, false, false, Free, Free, 1.1f, true},
                    MoveCase{"RunningFallFrom30m", 30, true, true, false, Free, Free, 1.1f, true},
                    MoveCase{"Run", 0, true, true, false, Free, Free, 1.1f, true},
                    MoveCase{"DebuffedRun", 0, true, true, false, Zombied, Zombied, 1.1f, true},
                    MoveCase{"DebuffedRunIgnoringTheDebuff", 0, true, true, false, Zombied, RunLocked, 1.1f, false},
                    MoveCase{"DebuffedRunIgnoringDebuffAndLock", 0, true, true, false, Zombied, Free, 1.1f, false},
                    MoveCase{"RunLockedPlayerHoldingRun", 0, true, true, false, RunLocked, RunLocked, 1.1f, true},
                    MoveCase{"RunLockedPlayerRunningAnyway", 0, true, true, false, RunLocked, Free, 1.1f, false},
                    MoveCase{"Jump", 0, false, false, true, Free, Free, 1.1f, true},
                    MoveCase{"RunningJump", 0, true, true, true, Free, Free, 1.1f, true},
                    MoveCase{"DebuffedJump", 0, true, true, true, Zombied, Zombied, 1.1f, true},
                    // Up, a walker may climb the steepest walkable slope at its speed; a debuffed one barely
                    // can, so a jump four times as high outruns what it may rise.
                    MoveCase{"DebuffedJumpFourTimesAsHigh", 0, true, true, true, Zombied, Zombied, 4.4f, false}),
                     testing::Values(Rates{60, 30}, Rates{144, 20}, Rates{45, 30})),
    [](const testing::TestParamInfo<std::tuple<MoveCase, Rates>>& param) {
        const Rates r = std::get<1>(param.param);
        return std::string(std::get<0>(param.param).name) + "_" + std::to_string(r.frames) + "fps_" +
               std::to_string(r.sends) + "sends";
    });

}  // namespace
}  // namespace Korvane::Tessary::Control
