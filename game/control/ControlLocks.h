#pragma once
// Whether the pause menu holds the controls (per peer); the pause menu writes it, the input devices read it.
#include "engine/core/Peer.h"

namespace Korvane::Tessary::Control {

struct PauseMenuControlLock {
    bool IsPauseMenuLockControl = false;

    static PauseMenuControlLock& Current() { return Engine::Peer::Current().Statics<PauseMenuControlLock>(); }
};

}  // namespace Korvane::Tessary::Control
