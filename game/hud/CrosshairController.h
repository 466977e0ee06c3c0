#pragma once
// The dynamic crosshair of the local player: a ring of identical segments around the screen centre that
// spreads as the held gun's accuracy worsens and closes as it recovers, smoothed.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector.h"

namespace Korvane::Engine {
class SceneObject;
}

namespace Korvane {

class CrosshairController : public Engine::Component {
public:
    // The scene's crosshair, or null.
    static CrosshairController* Singleton();

    bool FollowMouse = false;     // anchors at the bottom-left corner instead of the screen centre
    bool rotateOverTime = false;  // spin the segments continuously
    bool rotateRight = false;
    Engine::Color CrosshairColor = Engine::Color::white();
    std::string segmentTemplate;  // template of one segment (a UI object with an image); empty builds a bar
    float CrosshairRotationOffset = 0;  // degrees
    Engine::Transform* crosshairTransform = nullptr;  // the ring's centre; segments are its children
    float RotationSpeed = 0;      // degrees per second
    std::vector<Engine::Transform*> Segments;
    int SegmentCount = 4;         // >= 1
    float TargetSpread = 0;       // UI units
    float MinSpread = 0, MaxSpread = 0;  // UI units, at best and worst accuracy
    float SpreadSmoothTime = 0.07f;      // seconds
    float CrosshairSize = 1;

    float minMaxDifference() const { return _minMaxDifference; }
    float CurrentSpread() const { return _currentSpread; }
    void SetCurrentSpread(float spread);

    // 100 = perfect, 0 = worst; not clamped here (the spread setter limits the result).
    void SetAccuracy(float accuracy);
    void SetHidenState(bool isHide);
    void Rebuild();
    void SetSegmentCount(int count);
    void SetCrosshairColor(Engine::Color color);
    void SetCrosshairRotationOffset(float degrees);

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void ApplyRotationOffset();
    static Engine::SceneObject* BuildDefaultSegment();

    float _currentSpread = 0;
    float _minMaxDifference = 0;
    float _smoothVelocity = 0;
};

}  // namespace Korvane
