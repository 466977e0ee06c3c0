/*
 * Finds the current peer's scene settings and turns a quality level into renderer limits that all
 * rise with the level.
 */
#include "engine/render/RenderSettings.h"

#include <algorithm>

#include "engine/core/Peer.h"

namespace Korvane::Engine {

RenderSettings& RenderSettings::Current() { return Peer::Current().Statics<RenderSettings>(); }

RenderQuality RenderQuality::ForLevel(int level) {
    // Level -1 is treated as 0 and level 7 as 2, which is the default case.
    switch (std::clamp(level, 0, 2)) {
        case 0: return {.shadowMapSize = 512, .shadowDistance = 20, .antiAliasing = 0, .drawDistance = 90};
        case 1: return {.shadowMapSize = 1024, .shadowDistance = 30, .antiAliasing = 2, .drawDistance = 150};
        default: return {.shadowMapSize = 2048, .shadowDistance = 45, .antiAliasing = 4, .drawDistance = 300};
    }
}

}  // namespace Korvane::Engine
