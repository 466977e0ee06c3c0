#pragma once
// The touch controls' visibility switch for whatever takes over the screen (the airstrike's map view, the
// end of a match): it hides and restores the touch HUD of the current peer when there is one.
#include "game/control/TouchScreenControlInput.h"

namespace Korvane::Tessary::Control {

struct TouchScreenHud {
    static void SetHidden(bool hide) {
        if (TouchScreenControlInput* touch = TouchScreenControlInput::Singleton()) touch->SetUIHideStatus(hide);
    }
};

}  // namespace Korvane::Tessary::Control
