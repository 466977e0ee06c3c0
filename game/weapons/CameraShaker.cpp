/*
 * Sums decaying noise from a fixed ring of shakes and writes it as an offset from a captured rest
 * pose. Awake stores that pose, ShakeOnce fills the next slot, and LateUpdate passes the frame
 * time to Step, which ages the active slots. The flag shaking_ links them: ShakeOnce raises it,
 * and Step returns at once while it is down.
 */
#include "game/weapons/CameraShaker.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Korvane {

using namespace Engine;

namespace {
// Smooth noise in [-1, 1].
float Noise(float x, float phase) {
    // The weights sum to 1, which bounds the result.
    return 0.5f * std::sin(x + phase) + 0.3f * std::sin(2.31f * x + 1.7f * phase) +
           0.2f * std::sin(4.13f * x + 2.9f * phase);
}
}  // namespace

void CameraShaker::Awake() {
    restPosition_ = transform().localPosition();
    restRotation_ = transform().localRotation();
}

void CameraShaker::ShakeOnce(float magnitude, float roughness, float fadeInTime, float fadeOutTime,
                             Vector3 posInfluence, Vector3 rotInfluence) {
    Shake& s = shakes_[static_cast<std::size_t>(next_)];
    next_ = (next_ + 1) % MaxShakes;
    s = Shake{};
    s.active = true;
    s.magnitude = magnitude;
    s.roughness = roughness;
    s.fadeIn = fadeInTime < 0 ? 0 : fadeInTime;
    s.fadeOut = fadeOutTime < 0 ? 0 : fadeOutTime;
    s.posInfluence = posInfluence;
    s.rotInfluence = rotInfluence;
    auto draw = [this] {
        // Unsigned overflow wraps by design; the top 24 bits fit a float exactly, giving a phase
        // from 0 up to 2π.
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<float>(seed_ >> 8) / static_cast<float>(1u << 24) * 6.2831853f;
    };
    s.phase = {draw(), draw(), draw()};
    shaking_ = true;
}

int CameraShaker::activeShakes() const {
    int n = 0;
    for (const Shake& s : shakes_) n += s.active;
    return n;
}

float CameraShaker::Envelope(const Shake& s) {
    // A zero fadeIn fails this test, so it is never a divisor. With fadeIn 0.1, fadeOut 0.4 and
    // age 0.3, out is 0.2 and the result 0.5.
    if (s.age < s.fadeIn) return s.age / s.fadeIn;
    const float out = s.age - s.fadeIn;
    if (s.fadeOut <= 0) return 0;
    return out < s.fadeOut ? 1.f - out / s.fadeOut : 0.f;
}

void CameraShaker::Step(float dt) {
    // Every player's camera has one and most of them stand still: a shaker at rest has nothing to add up.
    if (!shaking_) return;
    Vector3 position, rotation;
    // Raised again by any surviving shake. When the last one ends, this step still writes zero
    // offsets, returning the transform to rest.
    shaking_ = false;
    for (Shake& s : shakes_) {
        if (!s.active) continue;
        s.age += dt;
        s.tick += dt * s.roughness;
        if (s.age >= s.fadeIn + s.fadeOut) {
            s.active = false;
            continue;
        }
        shaking_ = true;
        const float amplitude = s.magnitude * Envelope(s);
        const Vector3 n{Noise(s.tick, s.phase.x), Noise(s.tick, s.phase.y), Noise(s.tick, s.phase.z)};
        position += Vector3::Scale(n, s.posInfluence) * amplitude;
        rotation += Vector3::Scale(n, s.rotInfluence) * amplitude;
    }
    positionOffset_ = position;
    rotationOffset_ = rotation;
    transform().SetLocalPosition(restPosition_ + position);
    transform().SetLocalRotation(restRotation_ * Quaternion::Euler(rotation));
}

void CameraShaker::LateUpdate() { Step(Time::deltaTime()); }

}  // namespace Korvane
