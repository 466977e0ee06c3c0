#pragma once
// Small behaviours the menu's controls and animations use: the version label, a link that opens the
// browser, objects kept active together, a networked spawner and the time-scale setter.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Korvane::Engine {
class SceneObject;
}

namespace Korvane::UI {

// Sets the Text on its object to "Version " + the game's version code.
class VersionText : public Engine::Component {
public:
    void Start() override;
};

class URLOpener : public Engine::Component {
public:
    std::string URL;
    void OpenURL();
};

// Activates the linked objects while it is enabled and deactivates them when it is disabled.
class ObjectActiveStatusLinker : public Engine::Component {
public:
    std::vector<Engine::Ref<Engine::SceneObject>> ObjectsToSync;
    void OnEnable() override;
    void OnDisable() override;
};

// Copies a template at its position and spawns the copy on every peer (on the server).
class ObjectSpawner : public Engine::Component {
public:
    std::string Template;  // the template's name
    void Spawn();
};

class TimeScaleSetter : public Engine::Component {
public:
    void SetTimeScale(float timeScale);  // 1 normal speed, 0 frozen
};

}  // namespace Korvane::UI
