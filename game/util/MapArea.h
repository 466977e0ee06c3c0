#pragma once
// The playable ground of a map scene, seen from above: the server refuses what lands outside it (an
// airstrike's target). One per map scene, on any object; header-only so every game library can reach it.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"

namespace Korvane::Utilities {

class MapArea : public Engine::Component {
public:
    Engine::Vector2 Min{-20, -20};  // world x, z of one corner, units
    Engine::Vector2 Max{20, 20};    // the opposite corner; Max >= Min on both axes

    bool Contains(Engine::Vector3 p) const { return p.x >= Min.x && p.x <= Max.x && p.z >= Min.y && p.z <= Max.y; }

    // The current scene's area, or null when the scene names none.
    static MapArea* Current() {
        Engine::Peer* peer = Engine::Peer::CurrentOrNull();
        return peer ? peer->Statics<Statics>().area.get() : nullptr;
    }

    void Awake() override { sceneObject().peer().Statics<Statics>().area = this; }

private:
    struct Statics {
        Engine::Ref<MapArea> area;
    };
};

}  // namespace Korvane::Utilities
