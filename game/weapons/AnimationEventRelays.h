#pragma once
// Components that turn the first-person animations' events into game calls: the shell-by-shell reload's
// insert and the shotgun's shells shown in the hand while it loads them (sounds at a clip's marks are
// AudioEffectAnimEvent's). Each sits on the animated object, where the animator sends its event messages.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace Korvane::Engine {
class SceneObject;
}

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

// Animation event "ShowHideShell" with an int: non-zero shows every shell model, zero hides them.
class M4ShotgunAnimEvent : public Engine::Component {
public:
    static constexpr const char* EventMessage = "ShowHideShell";
    std::vector<Engine::SceneObject*> shell;

    void ShowHideShell(int showOrHide);
    void Awake() override;
};

}  // namespace Korvane
