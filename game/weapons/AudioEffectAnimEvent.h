#pragma once
// Turns a weapon animation's sound events into sounds: the event "AEEvent" with an index plays that clip
// of `audioEffect` once on `audioSource` (the holder's own source when none is set).
#include <memory>
#include <vector>

#include "engine/core/Component.h"

namespace Korvane::Engine {
class AudioClip;
class AudioSource;
}  // namespace Korvane::Engine

namespace Korvane::Tessary {

class AudioEffectAnimEvent : public Engine::Component {
public:
    // The indexes the gun templates fill in, for the animations that name them.
    enum Effect : int { MagazineStep = 0, ShellStep = 1, BoltStep = 2, EmptyClick = 3 };

    bool DebugLogEventOnly = false;  // log the event instead of playing it
    Engine::AudioSource* audioSource = nullptr;
    std::vector<std::shared_ptr<Engine::AudioClip>> audioEffect;

    void Awake() override;
    void AEEvent(int id);
};

}  // namespace Korvane::Tessary
