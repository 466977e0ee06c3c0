#pragma once
// The damage of one blast, decided on the host: every character whose own collider overlaps the sphere and
// is the first thing a ray from the centre meets (nothing in cover between) is hit once, for damage falling
// linearly from full at the centre to none at the radius, through the scene's attack-event handler.
#include <span>

#include "engine/math/Vector.h"
#include "game/player/DamageType.h"

namespace Korvane::Engine {
class Collider;
}
namespace Korvane::Netcode {
class NetworkIdentity;
}
namespace Korvane::Tessary {
class IAttackEventHandler;
}

namespace Korvane {

struct Explosion {
    Engine::Vector3 centre;
    float radius = 10;   // metres, > 0: the overlap and the cover ray's reach
    float Damage = 80;   // at the centre
    Tessary::DamageType damageType = Tessary::DamageType::HEGrenade;
    int layerMask = ~0;           // layers the overlap collects
    int coverTestLayerMask = ~0;  // layers the cover ray can hit: the targets and what covers them
};

// The damage at `distance` metres from the centre.
float ExplosionDamageAt(const Explosion& explosion, float distance);

// Applies the blast; `overlaps` is the caller's buffer (colliders beyond its size are left out). Without a
// handler nothing is damaged. Returns how many characters were hit.
int ApplyExplosionDamage(const Explosion& explosion, std::span<Engine::Collider*> overlaps,
                         Tessary::IAttackEventHandler* handler, Netcode::NetworkIdentity* attacker);

}  // namespace Korvane
