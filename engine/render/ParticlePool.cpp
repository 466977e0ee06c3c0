/*
 * Keeps live particles packed at the front of a preallocated array, in slots 0 to count_ - 1. Emit
 * appends behind them, and Step ages and moves them, filling each gap with the last one. An index
 * therefore does not identify a particle across steps. Size and colour are not stored but worked
 * out from age on request.
 */
#include "engine/render/ParticlePool.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

namespace Korvane::Engine {

void ParticlePool::Reserve(int capacity) {
    particles_.resize(static_cast<std::size_t>(std::max(capacity, 0)));
    count_ = std::min(count_, this->capacity());
}

float ParticlePool::Random01() {
    // xorshift32: cheap, deterministic per pool, no shared state.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    // The top 24 bits fit a float exactly, so the result can be 0 but never 1.
    return static_cast<float>(random_ >> 8) / static_cast<float>(1u << 24);
}

int ParticlePool::Emit(int n, const ParticleSpawn& spawn) {
    const int room = capacity() - count_;
    const int made = std::clamp(n, 0, room);
    const Vector3 dir = spawn.direction.sqrMagnitude() > 0 ? spawn.direction.normalized() : Vector3::up();
    const Quaternion toDir = Quaternion::FromToRotation(Vector3::up(), dir);
    // An angle of 25 gives about 0.906, so cosT stays between 0.906 and 1; 180 gives -1, the whole
    // sphere.
    const float cosMax = std::cos(Mathf::Clamp(spawn.coneAngle, 0.f, 180.f) * Mathf::Deg2Rad);
    for (int i = 0; i < made; ++i) {
        Particle& p = particles_[count_++];
        // Uniform over the spherical cap around +Y, then turned to the direction.
        float cosT = 1.f - Random01() * (1.f - cosMax);
        float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
        float phi = 2.f * Mathf::PI * Random01();
        Vector3 local{sinT * std::cos(phi), cosT, sinT * std::sin(phi)};
        Vector3 offset;
        if (spawn.radius > 0) {
            Vector3 r{Range(-1, 1), Range(-1, 1), Range(-1, 1)};
            // The cube root keeps particles from crowding the centre: a draw of 0.125 lands at
            // half the radius, which encloses an eighth of the volume.
            offset = r.normalized() * (spawn.radius * std::cbrt(Random01()));
        }
        p.position = spawn.origin + offset;
        p.velocity = (toDir * local) * Range(spawn.minSpeed, spawn.maxSpeed);
        // The floor keeps age / lifetime finite in SizeOf and ColorOf.
        p.lifetime = std::max(Range(spawn.minLifetime, spawn.maxLifetime), 1e-3f);
        p.startSize = Range(spawn.minSize, spawn.maxSize);
        p.startColor = spawn.color;
        p.age = 0;
    }
    return made;
}

void ParticlePool::Step(float dt, const ParticleMotion& motion) {
    if (dt <= 0) return;
    // Drag 0.5 over 0.1 s keeps 0.95 of the velocity; the floor at 0 stops a long step from
    // reversing it.
    const float keep = std::max(0.f, 1.f - Mathf::Clamp01(motion.drag) * dt);
    for (int i = 0; i < count_;) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // Retire by moving the last live particle into this slot.
            p = particles_[--count_];
            // i stays put because the particle just moved in has not been stepped yet.
            continue;
        }
        p.velocity = (p.velocity + motion.gravity * dt) * keep;
        p.position += p.velocity * dt;
        ++i;
    }
}

float ParticlePool::SizeOf(const Particle& p, const ParticleMotion& motion) {
    float t = Mathf::Clamp01(p.age / p.lifetime);
    return p.startSize * Mathf::LerpUnclamped(1.f, std::max(motion.endSizeFactor, 0.f), t);
}

Color ParticlePool::ColorOf(const Particle& p, const ParticleMotion& motion) {
    float t = Mathf::Clamp01(p.age / p.lifetime);
    Color c = p.startColor;
    c.a *= Mathf::LerpUnclamped(1.f, Mathf::Clamp01(motion.endAlpha), t);
    return c;
}

}  // namespace Korvane::Engine
