#pragma once
// Scene-wide lighting and fog of one peer: peer.Statics<RenderSettings>().
#include "engine/math/Vector.h"

namespace Korvane::Engine {

struct RenderSettings {
    Color ambientLight{0.35f, 0.37f, 0.42f, 1};
    bool fog = false;
    Color fogColor{0.6f, 0.65f, 0.7f, 1};
    float fogStartDistance = 30;  // metres from the camera where fog begins, >= 0
    float fogEndDistance = 150;   // metres where it is complete, > start

    static RenderSettings& Current();
};

}  // namespace Korvane::Engine
