#pragma once
// The frame counter over every scene: a smoothed frame time shown as frames per second. One per peer; a
// second copy destroys itself.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"

namespace Korvane {

class ShowFPS : public Engine::Component {
public:
    Engine::Ref<Engine::Ui::Text> fpsText;
    float deltaTime = 0;  // seconds, smoothed

    // The peer's counter, or null.
    static ShowFPS* Singleton();
    // Shows or hides the counter if it exists.
    static void Switch(bool isOn);
    // Frames per second as the counter shows them: 1 / deltaTime rounded up.
    static int ShownRate(float smoothedDeltaTime);

    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace Korvane
