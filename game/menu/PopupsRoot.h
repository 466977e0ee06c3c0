#pragma once
// The canvas that holds the centre window and the notification. The first root of a process becomes the
// Singleton and survives scene loads; a root created later (re-entering the menu scene) destroys itself,
// so the windows of the first menu scene serve the whole process.
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace Korvane::UI::Popup {

class PopupsRoot : public Engine::Component {
public:
    static PopupsRoot* Singleton();

    void Awake() override;
    void OnDestroy() override;

    // Registers the template "PopupsRoot" in the current peer (the menu scene instantiates it).
    static void RegisterTemplate();
    // Builds the root with both windows, hidden.
    static Engine::SceneObject* Build();
};

}  // namespace Korvane::UI::Popup
