#pragma once
// The full-screen loading screen shown during a scene change to a map: the map's name and picture. It
// belongs to the scene being left and goes away with it.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace Korvane::UI {

class LoadingScreenManager : public Engine::Component {
public:
    static LoadingScreenManager* singleton();
    // The picture "pictures/NAME.png" of the assets (read once per peer); empty when there is none.
    static Engine::Ui::Sprite PictureNamed(const std::string& name);

    Engine::Ref<Engine::SceneObject> root;  // the screen object
    Engine::Ref<Engine::Ui::Text> Title;
    Engine::Ref<Engine::Ui::Text> SubTitle;
    Engine::Ref<Engine::Ui::Image> Background;

    void Open(const std::string& title, const std::string& subTitle, const Engine::Ui::Sprite& sprite);
    void Close();

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Korvane::UI
