#pragma once
// Pooled billboard particles: a burst (Emit), a continuous stream while playing, or both. Particles live in
// the object's local space (they move with it) or in world space (they stay where they were emitted).
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/ParticlePool.h"

namespace Korvane::Engine {

enum class ParticleSimulationSpace { Local, World };

struct MinMax {
    float min = 0, max = 0;
};

struct ParticleBurst {
    float time = 0;  // seconds into the cycle, >= 0
    int count = 10;  // particles, >= 0
};

class ParticleSystem : public Component {
public:
    // Emission.
    float duration = 1;         // seconds of one cycle, > 0
    bool loop = true;           // cycles again after duration; otherwise stops emitting
    bool playOnAwake = true;
    float rateOverTime = 10;    // particles per second while playing, >= 0
    std::vector<ParticleBurst> bursts;  // in order of time
    int maxParticles = 1000;    // pool size, >= 0; emission beyond it is dropped
    // How particles start; the cone opens around the object's forward (+Z) axis.
    MinMax startLifetime{0.5f, 1};  // seconds
    MinMax startSpeed{1, 3};        // metres per second
    MinMax startSize{0.1f, 0.2f};   // metres
    Color startColor = Color::white();
    float coneAngle = 25;           // degrees, [0, 180]
    float shapeRadius = 0;          // metres
    // How they age.
    float gravityModifier = 0;      // times world gravity
    float drag = 0;                 // fraction of speed lost per second, [0, 1]
    float endSizeFactor = 1;        // size at death relative to birth
    float endAlpha = 0;             // alpha at death relative to birth, [0, 1]
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    bool useUnscaledTime = false;
    // How they look: colour × texture (a soft round dot without one), blended as the material says.
    std::shared_ptr<Material> material;

    void Play();
    // Stops emitting; live particles finish their lives unless `clear`.
    void Stop(bool clear = false);
    void Clear() { pool_.Clear(); }
    // Starts n particles now, playing or not.
    void Emit(int n);
    // Advances emission and particles by dt seconds (Update does this each frame).
    void Simulate(float dt);

    bool isPlaying() const { return playing_; }
    // Playing, or particles still alive.
    bool IsAlive() const { return playing_ || pool_.count() > 0; }
    int particleCount() const { return pool_.count(); }
    float time() const { return time_; }
    const ParticlePool& particles() const { return pool_; }
    ParticleMotion motion() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    ParticleSpawn MakeSpawn() const;
    void EnsureCapacity();

    ParticlePool pool_;
    bool playing_ = false;
    float time_ = 0;          // seconds into the current cycle
    float emitCarry_ = 0;     // fraction of a particle owed by the rate
    std::size_t nextBurst_ = 0;
};

}  // namespace Korvane::Engine
