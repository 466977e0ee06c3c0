/*
 * Each component subscribes in Awake to an animation message and answers it by forwarding another
 * message or by toggling models.
 */
#include "game/weapons/AnimationEventRelays.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Korvane {

void AnimEvent_OnInsertOneBullet::Awake() { OnMessage(EventMessage, [this] { BulletInsertEvent(); }); }

void AnimEvent_OnInsertOneBullet::BulletInsertEvent() {
    // Logging replaces the forwarding, so with this flag set the handler receives no insert.
    if (DebugLogEventOnly) {
        Engine::Log::Info("AnimEvent_OnInsertOneBullet.BulletInsertEvent()");
        return;
    }
    if (EventHandler) EventHandler->SendMessage(EventName);
}

void M4ShotgunAnimEvent::Awake() { OnMessage<int>(EventMessage, [this](int v) { ShowHideShell(v); }); }

void M4ShotgunAnimEvent::ShowHideShell(int showOrHide) {
    for (Engine::SceneObject* s : shell)
        if (s) s->SetActive(showOrHide != 0);
}

}  // namespace Korvane
