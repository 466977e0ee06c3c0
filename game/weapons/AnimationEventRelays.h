#pragma once
// Components that turn the first-person animations' events into game calls: the shell-by-shell reload's
// insert, sounds at a clip's marks, and the shotgun's shells shown in the hand while it loads them. Each
// sits on the animated object, where the animator sends its event messages.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace Korvane::Engine {
class AudioClip;
class AudioSource;
class SceneObject;
}  // namespace Korvane::Engine

namespace Korvane {

// Animation event "BulletInsertEvent" → message EventName on EventHandler (a gun's shell insert).
class AnimEvent_OnInsertOneBullet : public Engine::Component {
public:
    static constexpr const char* EventMessage = "BulletInsertEvent";
    bool DebugLogEventOnly = false;
    Engine::SceneObject* EventHandler = nullptr;
    std::string EventName = "Reload_OnOneBulletInsert";

    void BulletInsertEvent();
    void Awake() override;
};

// Animation event "AEEvent" with an int id → one-shot of audioEffect[id] on audioSource.
class AudioEffectAnimEvent : public Engine::Component {
public:
    static constexpr const char* EventMessage = "AEEvent";
    bool DebugLogEventOnly = false;
    Engine::AudioSource* audioSource = nullptr;
    std::vector<std::shared_ptr<Engine::AudioClip>> audioEffect;  // a null slot plays nothing

    void AEEvent(int id);
    void Awake() override;
};

// Animation event "ShowHideShell" with an int: non-zero shows every shell model, zero hides them.
class M4ShotgunAnimEvent : public Engine::Component {
public:
    static constexpr const char* EventMessage = "ShowHideShell";
    std::vector<Engine::SceneObject*> shell;

    void ShowHideShell(int showOrHide);
    void Awake() override;
};

}  // namespace Korvane
