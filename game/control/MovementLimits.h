#pragma once
// How fast a player may move, written once: the controller's target speed comes from here, and so do the
// limits the server checks the player's reported moves against.
#include "engine/math/Vector.h"
#include "netcode/MoveCheck.h"

namespace Korvane::Tessary::Control {

// The player's own movement values: the controller's speeds and its body's jump, gravity and ground.
struct MovementSettings {
    float forwardSpeed = 5;
    float backwardSpeed = 3;
    float strafeSpeed = 4;
    float runSpeedMultiplier = 2;
    float crouchSpeedMultiplier = 0.5f;
    float jumpHeight = 1.1f;    // metres of a jump's rise
    float gravity = 9.81f;      // m/s², downwards
    float maxSlopeAngle = 50;   // degrees; the steepest ground the body walks up
    float stepHeight = 0.45f;   // metres of the tallest step walked over
    bool operator==(const MovementSettings&) const = default;
};

// What the held equipment and the server impose at the moment.
struct MovementModifiers {
    float equipment = 1;     // the held equipment's speed factor (aiming slows)
    float debuff = 1;        // the server's speed debuff
    bool runLocked = false;  // running forbidden
    bool controlLocked = false;  // the server holds the input: the body only falls and comes to rest
    bool dead = false;           // the body lies still
    bool operator==(const MovementModifiers&) const = default;
};

// The speed for a local move direction (x = strafe, z = forward): forward, backward or strafe speed by the
// direction, times the modifiers, times the crouch factor when crouched, else the run factor when running
// and running is allowed.
float TargetSpeed(const MovementSettings& settings, const MovementModifiers& modifiers, Engine::Vector3 direction,
                  bool crouching, bool running);

// The fastest the player may move: across the ground, the highest target speed any direction and stance
// gives; up, a jump's launch speed or the climb of the steepest walkable ground at that speed, whichever
// is more; down, a fall under gravity. Under a control lock nothing but the fall and a step's settling;
// dead, nothing at all.
Netcode::MoveLimits MovementLimits(const MovementSettings& settings, const MovementModifiers& modifiers);

// MovementLimits of the settings and modifiers asked about last, worked out again only when they change:
// the server asks for every move a client reports, and they seldom change.
class MovementLimitsCache {
public:
    Netcode::MoveLimits Of(const MovementSettings& settings, const MovementModifiers& modifiers);

private:
    bool known_ = false;
    MovementSettings settings_;
    MovementModifiers modifiers_;
    Netcode::MoveLimits limits_;
};

}  // namespace Korvane::Tessary::Control
