#pragma once
// One-shot camera shakes: each adds smooth noise to its object's local position and rotation, rising
// over a fade-in and dying over a fade-out. Put it on an object of its own between the camera pivot and
// the camera, so that nothing else writes that transform.
#include <array>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"

namespace Korvane {

class CameraShaker : public Engine::Component {
public:
    static constexpr int MaxShakes = 16;  // a new shake replaces the oldest beyond this

    // magnitude: strength (noise units); roughness: noise speed; times in seconds (>= 0); position influence
    // in metres per unit, rotation influence in degrees per unit, per axis.
    void ShakeOnce(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                   Engine::Vector3 posInfluence, Engine::Vector3 rotInfluence);

    Engine::Vector3 positionOffset() const { return positionOffset_; }
    Engine::Vector3 rotationOffset() const { return rotationOffset_; }  // Euler degrees
    int activeShakes() const;

    // Advances every shake by dt and applies the sum to the transform (LateUpdate does this each frame).
    void Step(float dt);

    void Awake() override;
    void LateUpdate() override;

private:
    struct Shake {
        bool active = false;
        float magnitude = 0, roughness = 0, fadeIn = 0, fadeOut = 0;
        Engine::Vector3 posInfluence, rotInfluence;
        float age = 0, tick = 0;
        Engine::Vector3 phase;
    };
    static float Envelope(const Shake& s);

    // First, beside the component's own fields: every player's camera has a shaker, and a frame's step
    // of one at rest reads this alone.
    bool shaking_ = false;  // a shake was active at the last step, or has started since
    std::array<Shake, MaxShakes> shakes_{};
    int next_ = 0;
    unsigned seed_ = 0x2545F491u;
    Engine::Vector3 restPosition_;
    Engine::Quaternion restRotation_;
    Engine::Vector3 positionOffset_, rotationOffset_;
};

}  // namespace Korvane
