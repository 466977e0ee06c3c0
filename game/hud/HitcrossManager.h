#pragma once
// The hit marker flashed when the local player's shot lands on a body part, in its own colour for head
// shots.
#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class Animation;
namespace Ui {
class Image;
}
}  // namespace Korvane::Engine

namespace Korvane {

enum class ColorPreset : int { HeadShotColor = 0 };

class HitcrossManager : public Engine::Component {
public:
    static HitcrossManager* singleton();

    Engine::Animation* anim = nullptr;     // holds the clip "hit"
    Engine::Ui::Image* HitCross = nullptr;
    Engine::Color HeadShotColor{1, 0.15f, 0.1f, 1};

    // White.
    static void Play();
    static void Play(Engine::Color customColor);
    static void Play(ColorPreset colorPreset);

    void Awake() override;
    void OnDestroy() override;

private:
    void PlayHit(Engine::Color color);
};

}  // namespace Korvane
