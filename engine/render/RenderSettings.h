#pragma once
// Scene-wide lighting, sky and fog of one peer: peer.Statics<RenderSettings>(). A map sets them when it
// is built; the renderer reads them every frame.
#include "engine/math/Vector.h"

namespace Korvane::Engine {

struct RenderSettings {
    Color ambientLight{0.35f, 0.37f, 0.42f, 1};
    bool fog = false;
    Color fogColor{0.6f, 0.65f, 0.7f, 1};
    float fogStartDistance = 30;  // metres from the camera where fog begins, >= 0
    float fogEndDistance = 150;   // metres where it is complete, > start

    // A gradient sky with the sun's disc, drawn behind the world by screen cameras that clear to a colour.
    bool sky = false;
    Color skyZenith{0.32f, 0.52f, 0.82f, 1};
    Color skyHorizon{0.78f, 0.84f, 0.9f, 1};
    Color skyGround{0.42f, 0.43f, 0.42f, 1};
    Color sunColor{1, 0.95f, 0.82f, 1};

    // Colours are read as sRGB and lit in linear light, then tone mapped (a filmic curve at `exposure`) and
    // written back as sRGB. Off: colours are lit and written as they are.
    bool toneMapping = false;
    float exposure = 1;  // > 0

    // How dark a dynamic shadow makes what the sun lights, [0, 1].
    float shadowStrength = 0.6f;

    static RenderSettings& Current();
};

// What the quality level of the display costs the renderer.
struct RenderQuality {
    int shadowMapSize = 1024;   // texels on a side of the sun's shadow map; 0: no dynamic shadows
    float shadowDistance = 35;  // metres around the camera that cast and receive dynamic shadows
    int antiAliasing = 4;       // samples a pixel (0 or 1: none); capped by what the driver offers
    float drawDistance = 200;   // metres beyond which meshes are not drawn; fog closes before it

    // The levels of DisplaySettings::qualityNames: 0 "Low", 1 "Medium", 2 "High" (others are clamped).
    static RenderQuality ForLevel(int level);
};

}  // namespace Korvane::Engine
