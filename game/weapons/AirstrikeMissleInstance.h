#pragma once
// One missile of an airstrike, a local object on every peer: it falls from above the target, explodes on
// its first contact and, on the host only, damages every networked collider within `radius` that a ray
// from the blast reaches first, less with distance, through the scene's attack-event handler.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/player/DamageType.h"

namespace Korvane::Engine {
class AudioClip;
class AudioSource;
class Collider;
class ParticleSystem;
class Rigidbody;
class SceneObject;
}  // namespace Korvane::Engine
namespace Korvane::Netcode {
class NetworkIdentity;
}
namespace Korvane::Tessary {
class IAttackEventHandler;
}

namespace Korvane {

class AirstrikeMissleInstance : public Engine::Component {
public:
    static constexpr int OverlapBufferSize = 50;

    Engine::Ref<Netcode::NetworkIdentity> owner;  // the launcher, host only: the attacker
    Tessary::DamageType damageType = Tessary::DamageType::Airstrike;
    float InitialSpeed = 30;  // downward speed at creation, units/s
    Engine::Rigidbody* _rigidbody = nullptr;
    std::vector<Engine::SceneObject*> InstanceRenderers;
    Tessary::IAttackEventHandler* attackEventHandler = nullptr;
    Engine::ParticleSystem* explosion = nullptr;
    std::shared_ptr<Engine::AudioClip> explosionSoundEffect;
    Engine::AudioSource* audioSource = nullptr;
    bool isExploded = false;
    float DestroyTime = 5;  // seconds from explosion to removal
    float radius = 8;       // units: the overlap and the cover ray
    float Damage = 120;     // at the centre
    int layerMask = ~0;
    int coverTestLayerMask = ~0;

    void Start() override;
    void OnCollisionEnter(const Engine::Collision& collision) override;

    // The host's damage of one explosion at the missile's position.
    void ApplyExplosionDamage();

private:
    std::array<Engine::Collider*, OverlapBufferSize> _overlaps{};
};

}  // namespace Korvane
