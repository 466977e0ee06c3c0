/*
 * Feeds a particle pool from a timed emission cycle. Each frame Update passes the frame time to
 * Simulate, which first moves the particles already alive, then walks the cycle and emits bursts
 * and the steady stream through Emit. Spawn and motion settings are read from the public fields at
 * each call, so changing one takes effect at the next emission or step.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/RenderRegistry.h"

namespace Korvane::Engine {

namespace {
constexpr Vector3 kGravity{0, -9.81f, 0};
}

void ParticleSystem::Awake() {
    EnsureCapacity();
    // Each system gets its own sequence so that two bursts side by side do not look alike.
    pool_.SetSeed(static_cast<std::uint32_t>(instanceId() * 2654435761u));
    if (playOnAwake) Play();
}

void ParticleSystem::OnEnable() {
    RenderRegistry::Add(sceneObject().peer().Statics<RenderRegistry>().particleSystems, this);
}

void ParticleSystem::OnDisable() {
    RenderRegistry::Remove(sceneObject().peer().Statics<RenderRegistry>().particleSystems, this);
}

void ParticleSystem::EnsureCapacity() {
    // Runs before each emission and step, so a changed maxParticles is picked up there; a matching
    // size leaves the pool alone.
    if (pool_.capacity() != std::max(maxParticles, 0)) pool_.Reserve(maxParticles);
}

void ParticleSystem::Play() {
    // Calling Play while already playing keeps the cycle position; only a stopped system starts
    // over.
    if (!playing_) {
        time_ = 0;
        emitCarry_ = 0;
        nextBurst_ = 0;
    }
    playing_ = true;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) pool_.Clear();
}

ParticleSpawn ParticleSystem::MakeSpawn() const {
    ParticleSpawn s;
    const Transform& t = transform();
    if (simulationSpace == ParticleSimulationSpace::World) {
        s.origin = t.position();
        s.direction = t.forward();
    } else {
        s.origin = Vector3::zero();
        s.direction = Vector3::forward();
    }
    s.coneAngle = coneAngle;
    s.radius = shapeRadius;
    s.minSpeed = startSpeed.min;
    s.maxSpeed = startSpeed.max;
    s.minLifetime = startLifetime.min;
    s.maxLifetime = startLifetime.max;
    s.minSize = startSize.min;
    s.maxSize = startSize.max;
    s.color = startColor;
    return s;
}

ParticleMotion ParticleSystem::motion() const {
    ParticleMotion m;
    Vector3 g = kGravity * gravityModifier;
    // Local particles feel gravity in the object's own axes.
    m.gravity = simulationSpace == ParticleSimulationSpace::World ? g : transform().InverseTransformDirection(g);
    m.drag = drag;
    m.endSizeFactor = endSizeFactor;
    m.endAlpha = endAlpha;
    return m;
}

void ParticleSystem::Emit(int n) {
    EnsureCapacity();
    pool_.Emit(n, MakeSpawn());
}

void ParticleSystem::Simulate(float dt) {
    EnsureCapacity();
    if (dt <= 0) return;
    // With nothing alive there is nothing to move: an idle or finished system skips the motion, which
    // reads the object's world pose.
    if (pool_.count() > 0) pool_.Step(dt, motion());
    // Live particles were aged above, so they finish after a stop, and those emitted below first
    // move on the next call.
    if (!playing_) return;
    // The floor keeps a zero duration from stalling the loop with zero-length steps.
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    while (remaining > 0 && playing_) {
        // Slices end at the cycle boundary: with duration 1, time_ 0.9 and dt 0.3, a looping
        // system runs 0.1 s, wraps, then runs 0.2 s.
        const float step = std::min(remaining, cycle - time_);
        const float end = time_ + step;
        // Needs bursts sorted by time, since the scan stops at the first one beyond the slice.
        for (; nextBurst_ < bursts.size() && bursts[nextBurst_].time <= end; ++nextBurst_)
            if (bursts[nextBurst_].time >= time_) Emit(bursts[nextBurst_].count);
        // At 10 per second and 0.016 s frames, 0.16 accrues each frame: the seventh reaches 1.12,
        // emits one and keeps 0.12.
        emitCarry_ += std::max(rateOverTime, 0.f) * step;
        const int whole = static_cast<int>(emitCarry_);
        if (whole > 0) {
            Emit(whole);
            emitCarry_ -= static_cast<float>(whole);
        }
        time_ = end;
        remaining -= step;
        // The tolerance absorbs float rounding just short of the boundary.
        if (time_ >= cycle - 1e-6f) {
            if (loop) {
                time_ = 0;
                nextBurst_ = 0;
            } else {
                playing_ = false;
            }
        }
    }
}

void ParticleSystem::Update() { Simulate(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

}  // namespace Korvane::Engine
