#pragma once
// The scene's directional light: it shines along its object's forward (+Z) axis. The first enabled one
// of the peer lights every lit material.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {

class Light : public Component {
public:
    Color color = Color::white();
    float intensity = 1;  // >= 0

    // The current peer's light, or null.
    static Light* main();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Korvane::Engine
