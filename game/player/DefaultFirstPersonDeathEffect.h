#pragma once
// The dying player's own view: a small camera body that drops from the eye with the body's last velocity
// and rolls to the floor. It lives inactive under the player until Enable.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Tessary {

class DefaultFirstPersonDeathEffect : public Engine::Component {
public:
    // Degrees the view rolls over while falling, and the seconds it takes.
    float RollDegrees = 70;
    float RollTime = 0.8f;

    void Enable(Engine::Vector3 velocity);
    void Disable();

private:
    void IgnorePlayerColliders();
    Engine::Routine Roll();

    bool _ignoring = false;
};

}  // namespace Korvane::Tessary
