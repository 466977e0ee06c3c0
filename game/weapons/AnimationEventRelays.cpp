#include "game/weapons/AnimationEventRelays.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Korvane {

void AnimEvent_OnInsertOneBullet::Awake() { OnMessage(EventMessage, [this] { BulletInsertEvent(); }); }

void AnimEvent_OnInsertOneBullet::BulletInsertEvent() {
    if (DebugLogEventOnly) {
        Engine::Log::Info("AnimEvent_OnInsertOneBullet.BulletInsertEvent()");
        return;
    }
    if (EventHandler) EventHandler->SendMessage(EventName);
}

void AudioEffectAnimEvent::Awake() { OnMessage<int>(EventMessage, [this](int id) { AEEvent(id); }); }

void AudioEffectAnimEvent::AEEvent(int id) {
    if (DebugLogEventOnly) {
        Engine::Log::Info("AudioEffectAnimEvent.AEEvent(), id: " + std::to_string(id));
        return;
    }
    // An id past the table is an authoring fault; it plays nothing rather than reading past the end.
    if (id < 0 || id >= static_cast<int>(audioEffect.size())) {
        Engine::Log::Warning("AudioEffectAnimEvent.AEEvent(), no clip slot " + std::to_string(id));
        return;
    }
    if (audioSource && audioEffect[static_cast<std::size_t>(id)])
        audioSource->PlayOneShot(audioEffect[static_cast<std::size_t>(id)]);
}

void M4ShotgunAnimEvent::Awake() { OnMessage<int>(EventMessage, [this](int v) { ShowHideShell(v); }); }

void M4ShotgunAnimEvent::ShowHideShell(int showOrHide) {
    for (Engine::SceneObject* s : shell)
        if (s) s->SetActive(showOrHide != 0);
}

}  // namespace Korvane
