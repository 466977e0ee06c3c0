#pragma once
// A fixed pool of billboard particles. Storage is sized once (Reserve); emitting into a full pool drops the
// new particles, and a steady frame allocates nothing.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"

namespace Korvane::Engine {

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;  // metres per second
    Color startColor;
    float startSize = 0;  // metres
    float lifetime = 0;   // seconds, > 0
    float age = 0;        // seconds
};

// How a new particle starts; ranges are picked uniformly between min and max.
struct ParticleSpawn {
    Vector3 origin;            // in simulation space
    Vector3 direction{0, 1, 0};  // centre of the emission cone, unit length
    float coneAngle = 25;       // degrees from the direction, [0, 180]
    float radius = 0;           // metres; particles start anywhere in this ball around the origin
    float minSpeed = 1, maxSpeed = 3;         // metres per second
    float minLifetime = 0.5f, maxLifetime = 1;  // seconds, > 0
    float minSize = 0.1f, maxSize = 0.2f;     // metres
    Color color = Color::white();
};

// How particles change as they age.
struct ParticleMotion {
    Vector3 gravity{0, -9.81f, 0};  // metres per second squared, already scaled by the gravity modifier
    float drag = 0;                  // fraction of speed lost per second, [0, 1]
    float endSizeFactor = 1;         // size at the end of life relative to the start, >= 0
    float endAlpha = 0;              // alpha at the end of life relative to the start, [0, 1]
};

class ParticlePool {
public:
    void Reserve(int capacity);  // drops live particles beyond the new capacity
    int capacity() const { return static_cast<int>(particles_.size()); }
    int count() const { return count_; }
    const Particle& operator[](int i) const { return particles_[i]; }

    // Starts up to n particles; returns how many fitted. `seed` state is kept by the pool.
    int Emit(int n, const ParticleSpawn& spawn);
    // Ages, moves and retires particles.
    void Step(float dt, const ParticleMotion& motion);
    void Clear() { count_ = 0; }

    // Current size and colour of a particle after the motion's over-lifetime changes.
    static float SizeOf(const Particle& p, const ParticleMotion& motion);
    static Color ColorOf(const Particle& p, const ParticleMotion& motion);

    void SetSeed(std::uint32_t seed) { random_ = seed ? seed : 1; }

private:
    float Random01();
    float Range(float lo, float hi) { return lo + (hi - lo) * Random01(); }

    std::vector<Particle> particles_;
    int count_ = 0;
    std::uint32_t random_ = 0x9e3779b9u;
};

}  // namespace Korvane::Engine
