#pragma once
// The touch controls' visibility switch, hung here by the touch layer while it exists, so that equipment
// taking over the screen (the airstrike's map view) hides and restores the touch HUD without depending on it.
#include <functional>

#include "engine/core/Peer.h"

namespace Korvane::Tessary::Control {

struct TouchScreenHud {
    // Set by the touch controls while they exist (cleared when they go): true hides them, false shows them.
    std::function<void(bool hide)> SetUIHideStatus;

    static TouchScreenHud& Current() { return Engine::Peer::Current().Statics<TouchScreenHud>(); }
    // Hides or shows the touch HUD when there is one.
    static void SetHidden(bool hide) {
        if (auto& hook = Current().SetUIHideStatus) hook(hide);
    }
};

}  // namespace Korvane::Tessary::Control
