#pragma once
// Lines drawn as camera-facing ribbons through a list of points (laser sights, trails), and tracers: a
// short bright streak that flies from a muzzle to the hit point.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace Korvane::Engine {

class LineRenderer : public Component {
public:
    std::vector<Vector3> positions;  // world space, or the object's local space when !useWorldSpace
    bool useWorldSpace = true;
    float startWidth = 0.05f;  // metres at the first point, >= 0
    float endWidth = 0.05f;    // metres at the last point, >= 0
    Color startColor = Color::white();
    Color endColor = Color::white();
    // Colour × texture; none draws the plain vertex colours, additively.
    std::shared_ptr<Material> material;

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(static_cast<std::size_t>(n < 0 ? 0 : n)); }
    void SetPosition(int index, Vector3 p) {
        if (index >= 0 && index < positionCount()) positions[static_cast<std::size_t>(index)] = p;
    }

    void OnEnable() override;
    void OnDisable() override;
};

// A tracer: Fire() sends a streak of `length` metres from `from` to `to` at `speed`; it disappears on arrival.
class TracerEffect : public LineRenderer {
public:
    float speed = 250;   // metres per second, > 0
    float length = 4;    // metres, > 0

    TracerEffect();
    void Fire(Vector3 from, Vector3 to);
    bool isFlying() const { return flying_; }
    void Update() override;

private:
    Vector3 from_, to_;
    float travelled_ = 0;
    bool flying_ = false;
};

}  // namespace Korvane::Engine
