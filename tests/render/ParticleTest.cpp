/*
 * Tests particles at two levels: the bare pool, stepped by hand with explicit spawn and motion
 * settings, and the component that schedules emission and feeds such particles. Most component
 * tests call Simulate themselves to control time exactly, while one relies on the peer's frame
 * loop. Fixed lifetimes and speeds replace random ranges wherever an exact count or value is
 * expected.
 */
#include <gtest/gtest.h>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/ParticleSystem.h"
#include "tests/support/AllocationCounter.h"

using namespace Korvane::Engine;

namespace {

TEST(ParticlePool, EmitStopsAtCapacityAndRetiresByAge) {
    ParticlePool pool;
    pool.Reserve(10);
    ParticleSpawn spawn;
    spawn.minLifetime = 1;
    spawn.maxLifetime = 1;
    EXPECT_EQ(pool.Emit(6, spawn), 6);
    // Lifetime is fixed at emission, so raising it here does not extend the six particles already
    // in the pool.
    spawn.minLifetime = spawn.maxLifetime = 2;
    EXPECT_EQ(pool.Emit(6, spawn), 4);  // only four fit
    EXPECT_EQ(pool.count(), 10);
    ParticleMotion still;
    still.gravity = {};
    pool.Step(1.5f, still);
    EXPECT_EQ(pool.count(), 4);  // the one-second particles are gone
    // The total is now 2.5 s, past the two-second lifetime of the remaining four.
    pool.Step(1.f, still);
    EXPECT_EQ(pool.count(), 0);
}

TEST(ParticlePool, ParticlesLeaveInsideTheConeAndFallWithGravity) {
    ParticlePool pool;
    pool.Reserve(500);
    ParticleSpawn spawn;
    spawn.direction = {1, 0, 0};
    spawn.coneAngle = 20;
    spawn.minSpeed = spawn.maxSpeed = 2;
    spawn.minLifetime = spawn.maxLifetime = 10;
    pool.Emit(500, spawn);
    for (int i = 0; i < pool.count(); ++i) {
        const Vector3 v = pool[i].velocity;
        EXPECT_NEAR(v.magnitude(), 2, 1e-4f);
        // coneAngle is measured from the axis to the edge, so the full cone is 40 degrees wide.
        EXPECT_LE(Vector3::Angle(v, spawn.direction), 20.01f);
    }
    ParticleMotion falling;
    falling.gravity = {0, -10, 0};
    // The cone gives each particle its own vertical speed, so the fall is checked as a change: -10
    // * 0.5 = -5.
    const float yBefore = pool[0].velocity.y;
    pool.Step(0.5f, falling);
    EXPECT_NEAR(pool[0].velocity.y, yBefore - 5, 1e-4f);
}

TEST(ParticlePool, SizeAndAlphaChangeOverLifetime) {
    Particle p;
    p.startSize = 2;
    p.startColor = {1, 1, 1, 1};
    p.lifetime = 4;
    // A quarter of the life has passed, so the size factor is 0.75 and the size 2 * 0.75 = 1.5,
    // while alpha goes from 1 towards 0.5 and reaches 0.875.
    p.age = 1;
    ParticleMotion m;
    m.endSizeFactor = 0;
    m.endAlpha = 0.5f;
    EXPECT_NEAR(ParticlePool::SizeOf(p, m), 1.5f, 1e-6f);
    EXPECT_NEAR(ParticlePool::ColorOf(p, m).a, 0.875f, 1e-6f);
}

struct ParticleSystemFixture : testing::Test {
    Peer peer{PeerOptions{"particles"}};
    PeerScope scope{peer};
    SceneObject* object = SceneObject::Create("fx");
};

using ParticleSystemTest = ParticleSystemFixture;

TEST_F(ParticleSystemTest, BurstsAndRateEmitOnSchedule) {
    auto* ps = object->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->rateOverTime = 10;
    ps->bursts = {{0.f, 30}, {0.5f, 5}};
    ps->duration = 1;
    ps->loop = false;
    // Nothing dies during the test, so the live count equals the number emitted.
    ps->startLifetime = {100, 100};
    ps->Stop(true);  // it started on waking
    ps->Play();
    ps->Simulate(0.25f);
    EXPECT_EQ(ps->particleCount(), 30 + 2);  // the first burst and 2.5 particles of the rate, rounded down
    // At 0.75 s the second burst has fired and the rate has given 7.5, rounded down to 7. The
    // fraction left at 0.25 s must therefore carry over.
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 30 + 5 + 7);
    // The step runs to 1.75 s, but the rate counts only up to the 1 s duration, giving 10 in
    // total.
    ps->Simulate(1.f);  // the cycle ends: no loop, so it stops emitting
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 30 + 5 + 10);
    EXPECT_TRUE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, StopKeepsLiveParticlesUnlessCleared) {
    auto* ps = object->AddComponent<ParticleSystem>();
    ps->rateOverTime = 100;
    ps->startLifetime = {1, 1};
    ps->Simulate(0.1f);
    const int live = ps->particleCount();
    EXPECT_GT(live, 0);
    ps->Stop();
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), live);
    // Even the youngest particle, emitted by 0.1 s, is now at least 1.1 s old and past its
    // lifetime.
    ps->Simulate(0.6f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
    ps->Emit(7);  // a burst works while stopped
    EXPECT_EQ(ps->particleCount(), 7);
    ps->Stop(true);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, WorldParticlesStayWhereEmittedLocalOnesMoveWithTheObject) {
    for (auto space : {ParticleSimulationSpace::World, ParticleSimulationSpace::Local}) {
        SceneObject* o = SceneObject::Create("emitter");
        o->transform().SetPosition({5, 0, 0});
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->Stop(true);
        ps->simulationSpace = space;
        ps->startSpeed = {0, 0};
        ps->startLifetime = {10, 10};
        ps->Emit(1);
        // The object moves after the emission, so the two spaces now give different world
        // positions.
        o->transform().SetPosition({5, 0, 8});
        ps->Simulate(0.1f);
        const Vector3 stored = ps->particles()[0].position;
        const Vector3 world =
            space == ParticleSimulationSpace::World ? stored : o->transform().TransformPoint(stored);
        if (space == ParticleSimulationSpace::World) EXPECT_NEAR(Vector3::Distance(world, {5, 0, 0}), 0, 1e-4f);
        else EXPECT_NEAR(Vector3::Distance(world, {5, 0, 8}), 0, 1e-4f);
    }
}

TEST_F(ParticleSystemTest, AnIdleSystemTurnedMeanwhileMovesItsNextBurstByItsNewAxes) {
    auto* ps = object->AddComponent<ParticleSystem>();
    ps->Stop(true);
    ps->gravityModifier = 1;
    ps->startSpeed = {0, 0};
    ps->startLifetime = {10, 10};
    for (int i = 0; i < 5; ++i) ps->Simulate(0.1f);  // idle: nothing alive
    object->transform().SetLocalEulerAngles({0, 0, 90});  // local -Y now points along world +X
    // The turn happened while nothing was alive, so the next step must take the new axes. With the
    // old ones the particle would drift along world +X.
    ps->Emit(1);
    ps->Simulate(0.5f);
    // Velocity is stored in the object's axes here, so it is turned back to world axes before
    // being compared with gravity.
    const Vector3 fall = object->transform().TransformDirection(ps->particles()[0].velocity);
    EXPECT_NEAR(fall.y, -9.81f * 0.5f, 1e-3f);
    EXPECT_NEAR(fall.x, 0, 1e-3f);
    EXPECT_NEAR(ps->particles()[0].age, 0.5f, 1e-6f);
}

TEST_F(ParticleSystemTest, TheFrameLoopAdvancesPlayingSystems) {
    auto* ps = object->AddComponent<ParticleSystem>();
    ps->rateOverTime = 50;
    ps->startLifetime = {5, 5};
    // No Simulate call: the frame alone must yield 50 * 0.1 = 5 particles.
    peer.RunFrame(0.1f);
    EXPECT_EQ(ps->particleCount(), 5);
}

TEST_F(ParticleSystemTest, ASteadyFrameAllocatesNothing) {
    auto* ps = object->AddComponent<ParticleSystem>();
    ps->maxParticles = 500;
    ps->rateOverTime = 400;
    ps->startLifetime = {0.5f, 1.f};
    ps->bursts = {{0.2f, 50}};
    for (int i = 0; i < 30; ++i) ps->Simulate(1.f / 60);  // warm up to a full, churning pool
    // Counting starts after the warm-up, so storage set up in the first frames is not included.
    AllocationCounter counter;
    for (int i = 0; i < 120; ++i) ps->Simulate(1.f / 60);
    EXPECT_EQ(counter.count(), 0);
    // Guards against a zero count that merely came from a system with little to do.
    EXPECT_GT(ps->particleCount(), 100);
}

}  // namespace
