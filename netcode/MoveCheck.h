#pragma once
// The server's check of the moves a client reports for an object it drives. The game says how fast the
// object may go (MoveLimits); the check holds what it needs between moves: where the object last was
// accepted, how fast it was falling, and a small credit for steps.
#include <cstdint>
#include <functional>

#include "engine/math/Vector.h"

namespace Korvane::Netcode {

struct MoveLimits {
    float horizontalSpeed = 0;  // units/s across the ground
    float riseSpeed = 0;        // units/s up, and down while not falling (slopes, a jump's launch)
    float gravity = 0;          // units/s² a fall gains speed at
    float stepHeight = 0;       // units of sudden rise or drop (a step, the ground snap) now and then
};

enum class MoveVerdict : std::uint8_t {
    Accepted,
    TooFast,          // beyond the limits in the time the server's clock granted
    ThroughGeometry,  // the level's static geometry does not allow the way (a wall, no ground to rise from)
    NotFinite,
};
const char* ToString(MoveVerdict verdict);

// Across the ground no faster than the horizontal speed; up no faster than the rise speed; down no faster
// than a free fall since the object last stopped descending, so a long fall passes however fast it gets. Moves that outrun these by a little draw on a step credit of one step height,
// which refills at one step height per second.
class MoveCheck {
public:
    // Whether static geometry blocks the straight way between two positions of the object.
    using WayBlocked = std::function<bool(Engine::Vector3 from, Engine::Vector3 to)>;

    float tolerance = 1.25f;  // factor on the limits for jitter, >= 1
    // Most seconds of the server's clock saved for moves: what moves the network delivered bunched
    // together may draw on. > 0; a host frame longer than this costs honest movers a correction.
    float timeBank = 0.25f;

    // The server's receive of one move from the client that drives the object, at `serverNow` on the
    // server's clock. `claimed` is the time the client says passed since its previous move; it is granted
    // no more than the server's clock has given (saved up to `timeBank`), so snapshots cannot buy
    // time. The way from the last accepted position must be clear of static geometry (when `blocked` is
    // given) and fit `limits`. Only an accepted move uses time — what its way across takes at the fastest
    // allowed speed — and becomes the new start.
    MoveVerdict Receive(const MoveLimits& limits, Engine::Vector3 position, double claimed, double serverNow,
                        const WayBlocked& blocked);
    // Starts again from `position` at rest with a full bank of time, at `serverNow` (a spawn, a teleport).
    void Start(Engine::Vector3 position, double serverNow);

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
    double timeCredit_ = 0;  // seconds of the server's clock not yet used by a move
    double lastReceive_ = 0;
};

}  // namespace Korvane::Netcode
