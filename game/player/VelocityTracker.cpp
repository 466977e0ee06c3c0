#include "game/player/VelocityTracker.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Korvane::Tessary {

void VelocityTracker::Start() { _prevPosition = transform().position(); }

void VelocityTracker::Update() {
    const Engine::Vector3 position = transform().position();
    const float dt = Engine::Time::deltaTime();
    // A paused frame keeps the last velocity rather than dividing by zero.
    if (dt > 0) velocity = (position - _prevPosition) / dt;
    _prevPosition = position;
}

}  // namespace Korvane::Tessary
