/*
 * Plays the clip whose index an animation event carries, through the assigned audio source or the
 * nearest one up the hierarchy.
 */
#include "game/weapons/AudioEffectAnimEvent.h"

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Korvane::Tessary {

void AudioEffectAnimEvent::Awake() {
    OnMessage<int>("AEEvent", [this](int id) { AEEvent(id); });
}

void AudioEffectAnimEvent::AEEvent(int id) {
    if (DebugLogEventOnly) {
        Engine::Log::Info("AudioEffectAnimEvent.AEEvent(), id: " + std::to_string(id));
        return;
    }
    // An index out of range or an empty slot plays nothing.
    if (id < 0 || id >= static_cast<int>(audioEffect.size()) || !audioEffect[static_cast<std::size_t>(id)]) return;
    Engine::AudioSource* source = audioSource;
    if (!source) {
        // The search starts at this object and is repeated on each event, as its result is not
        // stored.
        Engine::Transform* t = &transform();
        while (t && !(source = t->sceneObject().GetComponent<Engine::AudioSource>())) t = t->parent();
    }
    if (source) source->PlayOneShot(audioEffect[static_cast<std::size_t>(id)]);
}

}  // namespace Korvane::Tessary
