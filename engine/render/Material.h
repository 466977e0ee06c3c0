#pragma once
// How a surface looks: a colour, an optional texture, lighting and fog, and how it blends.
#include <memory>

#include "engine/math/Vector.h"
#include "engine/render/Texture.h"

namespace Korvane::Engine {

enum class BlendMode {
    Opaque,
    Alpha,     // drawn after opaque surfaces, back to front, without writing depth
    Additive,  // glows: adds its colour; for particles, muzzle flashes, tracers
};

struct Material {
    Color color = Color::white();
    std::shared_ptr<Texture> mainTexture;  // none: untextured
    Vector2 textureScale{1, 1};            // uv repeats across the surface
    bool lit = true;                       // by the directional light plus ambient; false draws the plain colour
    bool fog = true;                       // fades into the fog colour when the scene has fog
    // The vertex colours hold light baked into static geometry (rgb) and the sun's share of it (alpha);
    // the directional light adds nothing, a dynamic shadow takes the sun's share away.
    bool bakedLight = false;
    BlendMode blend = BlendMode::Opaque;

    static std::shared_ptr<Material> Create(Color color, bool lit = true) {
        auto m = std::make_shared<Material>();
        m->color = color;
        m->lit = lit;
        return m;
    }
};

}  // namespace Korvane::Engine
