/*
 * Derives a player's speed from direction, stance and modifiers, and the bounds on that speed from
 * the same function, so the two can't drift apart. MovementLimits tries the directions and
 * stances, keeps the highest result and builds the upward limit from it. The cache recomputes when
 * either input differs from the last call.
 */
#include "game/control/MovementLimits.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"

namespace Korvane::Tessary::Control {

float TargetSpeed(const MovementSettings& s, const MovementModifiers& m, Engine::Vector3 direction, bool crouching,
                  bool running) {
    float target = s.forwardSpeed;
    // Forward or backward motion outranks strafing: direction (1, 0, 1) uses forwardSpeed.
    if (direction.z > 0) target = s.forwardSpeed;
    else if (direction.z < 0) target = s.backwardSpeed;
    else if (direction.x != 0) target = s.strafeSpeed;
    target *= m.equipment * m.debuff;
    if (crouching) target *= s.crouchSpeedMultiplier;
    else if (running && !m.runLocked) target *= s.runSpeedMultiplier;
    return target;
}

Netcode::MoveLimits MovementLimits(const MovementSettings& s, const MovementModifiers& m) {
    if (m.dead) return {};
    float across = 0;
    for (Engine::Vector3 direction : {Engine::Vector3{0, 0, 1}, Engine::Vector3{0, 0, -1}, Engine::Vector3{1, 0, 0}})
        for (bool running : {false, true})
            for (bool crouching : {false, true})
                across = std::max(across, TargetSpeed(s, m, direction, crouching, running && direction.z > 0));
    const float gravity = std::max(s.gravity, 0.f);
    const float jump = std::sqrt(2 * gravity * std::max(s.jumpHeight, 0.f));
    // With default values across is 10, so a 50 degree slope gives about 11.9, above the jump's
    // 4.6. The 89 degree cap keeps the tangent finite.
    const float climb = across * std::tan(std::clamp(s.maxSlopeAngle, 0.f, 89.f) * Engine::Mathf::Deg2Rad);
    const float step = std::max(s.stepHeight, 0.f);
    if (m.controlLocked) return {0, 0, gravity, step};
    return {across, std::max(jump, climb), gravity, step};
}

Netcode::MoveLimits MovementLimitsCache::Of(const MovementSettings& settings, const MovementModifiers& modifiers) {
    // Without known_, default arguments on the first call would match the default members and
    // return limits_ uncomputed.
    if (!known_ || !(settings == settings_) || !(modifiers == modifiers_)) {
        limits_ = MovementLimits(settings, modifiers);
        settings_ = settings;
        modifiers_ = modifiers;
        known_ = true;
    }
    return limits_;
}

}  // namespace Korvane::Tessary::Control
