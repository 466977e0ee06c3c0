/*
 * Registers enabled lines with their peer and animates tracers by rewriting the two points of the
 * line each update. Fire() sets the flight up and Update() advances it until the tail has arrived
 * too.
 */
#include "engine/render/LineRenderer.h"

#include <algorithm>

#include "engine/core/Peer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/RenderRegistry.h"

namespace Korvane::Engine {

void LineRenderer::OnEnable() { RenderRegistry::Add(sceneObject().peer().Statics<RenderRegistry>().lines, this); }
void LineRenderer::OnDisable() { RenderRegistry::Remove(sceneObject().peer().Statics<RenderRegistry>().lines, this); }

TracerEffect::TracerEffect() {
    startColor = {1, 0.9f, 0.6f, 1};
    endColor = {1, 0.7f, 0.3f, 0};
    startWidth = 0.04f;
    endWidth = 0.02f;
}

void TracerEffect::Fire(Vector3 from, Vector3 to) {
    from_ = from;
    to_ = to;
    travelled_ = 0;
    flying_ = true;
    useWorldSpace = true;
    positions.assign({from, from});
}

void TracerEffect::Update() {
    if (!flying_) return;
    const float total = Vector3::Distance(from_, to_);
    travelled_ += std::max(speed, 1e-3f) * Time::deltaTime();
    // The streak ends once its tail arrives: over 100 metres with length 4, at 104 travelled. A
    // zero distance also stops here, before the division below.
    if (travelled_ >= total + length || total <= 0) {
        flying_ = false;
        positions.clear();
        return;
    }
    const Vector3 dir = (to_ - from_) / total;
    const float head = std::min(travelled_, total);
    // At 25 metres travelled the tail is at 21; clamping keeps it from starting behind the muzzle.
    const float tail = std::clamp(travelled_ - length, 0.f, total);
    // The head leads: the first point is the bright front of the streak.
    positions.assign({from_ + dir * head, from_ + dir * tail});
}

}  // namespace Korvane::Engine
