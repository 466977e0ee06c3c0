/*
 * Gathers the colliders found at and below this body on the first request and returns the same
 * list afterwards, so colliders added later are not in it.
 */
#include "game/player/Character.h"

#include <algorithm>

#include "engine/physics/Collider.h"

namespace Korvane::Tessary {

const std::vector<Engine::Collider*>& Character::Colliders() {
    if (!_collidersBuilt) {
        _collidersBuilt = true;
        for (Engine::Collider* c : sceneObject().GetComponentsInChildren<Engine::Collider>(true))
            if (std::find(_colliders.begin(), _colliders.end(), c) == _colliders.end()) _colliders.push_back(c);
    }
    return _colliders;
}

}  // namespace Korvane::Tessary
