#pragma once
// The server's check of the moves a client reports for an object it drives. The game says how fast the
// object may go (MoveLimits); the check holds what it needs between moves: where the object last was
// accepted, how fast it was falling, and a small credit for steps.
#include "engine/math/Vector.h"

namespace Korvane::Netcode {

struct MoveLimits {
    float horizontalSpeed = 0;  // units/s across the ground
    float riseSpeed = 0;        // units/s up, and down while not falling (slopes, a jump's launch)
    float gravity = 0;          // units/s² a fall gains speed at
    float stepHeight = 0;       // units of sudden rise or drop (a step, the ground snap) now and then
};

// Across the ground no faster than the horizontal speed; up no faster than the rise speed; down no faster
// than a free fall since the object last stopped descending, so a long fall passes however fast it gets. Moves that outrun these by a little draw on a step credit of one step height,
// which refills at one step height per second.
class MoveCheck {
public:
    float tolerance = 1.25f;  // factor on the limits for jitter, >= 1

    // Starts again from `position`, at rest (a spawn, a teleport).
    void Reset(Engine::Vector3 position);
    // Whether the move to `position`, `elapsed` seconds after the last accepted one, fits `limits`. An
    // accepted move becomes the new start; a refused one leaves the start where it was.
    bool Accept(const MoveLimits& limits, Engine::Vector3 position, double elapsed);

    Engine::Vector3 position() const { return position_; }
    float fallSpeed() const { return fallSpeed_; }

private:
    Engine::Vector3 position_;
    float fallSpeed_ = 0;  // units/s downwards a free fall since the last rise or rest would have reached
    float stepCredit_ = 0;
};

}  // namespace Korvane::Netcode
