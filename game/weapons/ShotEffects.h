#pragma once
// What a shot looks like: the first-person muzzle flash, bullet tracers, the third-person gun that replays
// other players' shots, and the pool of impact particles chosen by the surface's tag.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class SceneObject;
class ParticleSystem;
class MeshRenderer;
class Light;
}  // namespace Korvane::Engine

namespace Korvane {

enum class ParticleType : std::uint8_t { groundBase = 0, blood = 1, groundDirt = 2, metal = 3 };

struct QualityManager {
    static constexpr bool EnableMuzzleFlashLight = false;
};

// Pooled impact effects. One pool per game scene; its caches are shared by every weapon of the peer.
class ParticlePool : public Engine::Component {
public:
    static constexpr std::string_view baseGroundTag = "Untagged";
    static constexpr std::string_view bloodTag = "blood";
    static constexpr std::string_view groundDirtTag = "dirt";
    static constexpr std::string_view metalTag = "metal";

    Engine::Vector3 InitailCachesPosition{0, -1000, 0};  // where pooled effects wait
    // Templates of each kind (an object with a particle system); empty names use the built-in puffs.
    std::string GroundBaseTemplate, BloodTemplate, GroundDirtTemplate, MetalTemplate;
    int CacheSize = 15;  // >= 1

    static ParticlePool* Singleton();
    static ParticleType GetParticleType(const Engine::SceneObject& target);
    // Plays the next cached effect of `particleType` at `pos` with world Euler angles `rot`; a type
    // outside the known ones plays nothing. The slot index is shared by every kind.
    static void Play(ParticleType particleType, Engine::Vector3 pos, Engine::Vector3 rot);
    // The cached effect that the next Play of `type` would use (for inspection).
    static Engine::ParticleSystem* CachedEffect(ParticleType type, int index);
    static int lastIndex();

    void Start() override;
    void OnDestroy() override;
};

class BaseFirstPersonMuzzleFlash : public Engine::Component {
public:
    int FlareRotate = 0;
    Engine::MeshRenderer* muzzleMesh = nullptr;
    Engine::Light* muzzleLight = nullptr;  // optional
    float duration = 0.023f;               // seconds the flash shows (plus the rest of that frame)
    Engine::Vector3 originMuzzleScale{1, 1, 1};
    Engine::Vector3 ADSMuzzleScanle{0.6f, 0.6f, 0.6f};

    void PlayOnce(bool IsADS);
    void OnDisable() override;

private:
    Engine::Routine FlashRoutine(bool IsADS);
};

class BulletTracer : public Engine::Component {
public:
    virtual void ShootToHitPoint(Engine::Vector3 /*hitPoint*/) {}
};

// Turns toward the point and sends one fast streak particle along its forward axis.
class BaseGunBulletTracer_FP : public BulletTracer {
public:
    Engine::ParticleSystem* bulletTracer = nullptr;
    Engine::Vector3 direction{0, 0, 1};
    void ShootToHitPoint(Engine::Vector3 hitPoint) override;
    void Test();
};

class BaseGunBulletTracer_TP : public BulletTracer {
public:
    Engine::ParticleSystem* bulletTracer = nullptr;
    void ShootToHitPoint(Engine::Vector3 hitPoint) override;
};

// The third-person gun model; replays shots of players that are not this peer's local player.
class BaseGun_TP : public Engine::Component {
public:
    BulletTracer* bulletTracer = nullptr;
    std::vector<Engine::ParticleSystem*> muzzleFlash;

    void PlayFireSingleBulletEffect(Engine::Vector3 point);
    void PlayMuzzleFlashOnce();
    void PlayMuzzleEffect();
    void PlayBulletTracerEffect(Engine::Vector3 point);
};

namespace ShotEffectParts {
// A short, bright, additive streak emitter along +Z (a tracer's particle system).
Engine::ParticleSystem* AddTracerEmitter(Engine::SceneObject& object);
// A burst of small hot sparks along +Z (a third-person muzzle flash).
Engine::ParticleSystem* AddMuzzleSparks(Engine::SceneObject& object);
// A flash mesh facing +Z and a first-person flash driving it, under `muzzle`.
BaseFirstPersonMuzzleFlash* AddFirstPersonFlash(Engine::SceneObject& muzzle);
// The built-in impact puff of one kind (upward along the object's +Y after the impact rotation).
Engine::SceneObject* BuildImpactEffect(ParticleType type);
}  // namespace ShotEffectParts

}  // namespace Korvane
