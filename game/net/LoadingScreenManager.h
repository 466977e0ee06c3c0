#pragma once
// The full-screen loading screen shown during a scene change to a map. It belongs to the scene being
// left and goes away with it.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace Korvane::UI {

class LoadingScreenManager : public Engine::Component {
public:
    static LoadingScreenManager* singleton();

    Engine::Ref<Engine::SceneObject> root;  // the screen object
    std::string Title;
    std::string SubTitle;
    std::string Background;  // picture

    void Open(const std::string& title, const std::string& subTitle, const std::string& sprite);
    void Close();

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Korvane::UI
