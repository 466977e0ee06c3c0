#pragma once
// Gives a scene its navigation mesh, built from the scene's static solids once they are in the physics
// world (at the scene's first frame), or loaded from the map's cache when the geometry has not changed.
#include <string>

#include "engine/core/Component.h"

namespace Korvane::Content {

class SceneNavMesh final : public Engine::Component {
public:
    std::string cacheName;  // the map's name, for its cache file
    bool built = false;
    void Start() override;
};

}  // namespace Korvane::Content
