#pragma once
// The one way the touch controls read the touch screen: the current peer's touches in the order the
// platform lists them (finger id, phase, position in pixels with the origin at the bottom left).
#include <vector>

#include "engine/input/Input.h"

namespace Korvane::Tessary::Control {

struct TouchScreenInputWrapper {
    static const std::vector<Engine::Touch>& touches() { return Engine::Input::touches(); }
};

}  // namespace Korvane::Tessary::Control
