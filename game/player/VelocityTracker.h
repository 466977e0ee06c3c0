#pragma once
// The body's velocity from its frame-to-frame movement; the ragdoll and the death camera take it at death.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Tessary {

class VelocityTracker : public Engine::Component {
public:
    Engine::Vector3 velocity;

    void Start() override;
    void Update() override;

private:
    Engine::Vector3 _prevPosition;
};

}  // namespace Korvane::Tessary
