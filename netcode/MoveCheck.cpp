#include "netcode/MoveCheck.h"

#include <algorithm>
#include <cmath>

namespace Korvane::Netcode {

namespace {
constexpr double Slack = 0.01;  // units: rounding of positions on the wire
}

const char* ToString(MoveVerdict verdict) {
    switch (verdict) {
        case MoveVerdict::Accepted: return "accepted";
        case MoveVerdict::TooFast: return "faster than it can move";
        case MoveVerdict::ThroughGeometry: return "through a wall or off the ground";
        case MoveVerdict::NotFinite: return "not a finite position";
    }
    return "unknown";
}

void MoveCheck::Start(Engine::Vector3 position, double serverNow) {
    Reset(position);
    // A full bank: a client that reports steadily never saves any, so this is what absorbs the jitter of
    // its reports' arrival for as long as it keeps moving.
    timeCredit_ = std::max(timeBank, 0.f);
    lastReceive_ = serverNow;
}

MoveVerdict MoveCheck::Receive(const MoveLimits& limits, Engine::Vector3 position, double claimed, double serverNow,
                               const WayBlocked& blocked) {
    if (!position.IsFinite()) return MoveVerdict::NotFinite;
    // Strictly capped: a client that says nothing for a while does not save up a leap. A host frame longer
    // than the bank costs honest movers a correction, which is the price of that.
    timeCredit_ = std::min<double>(timeCredit_ + std::max(serverNow - lastReceive_, 0.0), std::max(timeBank, 0.f));
    lastReceive_ = serverNow;
    const double elapsed = std::clamp(claimed, 0.0, timeCredit_);
    if (blocked && blocked(position_, position)) return MoveVerdict::ThroughGeometry;
    const double across = std::hypot(position.x - position_.x, position.z - position_.z);
    if (!Accept(limits, position, elapsed)) return MoveVerdict::TooFast;
    // The move uses the time its way across needed at full speed, not all the time claimed: a report after
    // standing still claims the whole pause, and must not empty the bank for the next ones.
    const double fastest = static_cast<double>(limits.horizontalSpeed) * std::max(tolerance, 1.f);
    timeCredit_ -= fastest > 0 ? std::min(across / fastest, elapsed) : 0.0;
    return MoveVerdict::Accepted;
}

void MoveCheck::Reset(Engine::Vector3 position) {
    position_ = position;
    fallSpeed_ = 0;
    stepCredit_ = 0;
}

bool MoveCheck::Accept(const MoveLimits& limits, Engine::Vector3 position, double elapsed) {
    if (!position.IsFinite()) return false;
    const double t = std::max(elapsed, 0.0);
    const double tol = std::max(tolerance, 1.f);
    const double step = std::max(limits.stepHeight, 0.f);
    const double g = std::max(limits.gravity, 0.f);
    stepCredit_ = static_cast<float>(std::min(step, stepCredit_ + step * t));

    const double across = std::hypot(position.x - position_.x, position.z - position_.z);
    const bool acrossFits = across <= limits.horizontalSpeed * tol * t + Slack;
    const double dy = static_cast<double>(position.y) - position_.y;
    double excess = 0;  // vertical units beyond the bound, paid from the step credit
    if (dy > 0) {
        excess = dy - (limits.riseSpeed * tol * t + Slack);
    } else {
        const double fall = std::max<double>(fallSpeed_, limits.riseSpeed) * t + 0.5 * g * t * t;
        excess = -dy - (fall * tol + Slack);
    }
    if (!acrossFits || excess > stepCredit_) {
        // The object kept falling on the client while this move was refused.
        fallSpeed_ += static_cast<float>(g * t);
        return false;
    }
    if (excess > 0) stepCredit_ -= static_cast<float>(excess);
    // While it keeps descending it may be in free fall since it last stopped: speeds measured between
    // reports jitter with the physics steps they happen to span, gravity does not.
    fallSpeed_ = dy < 0 ? static_cast<float>(fallSpeed_ + g * t) : 0.f;
    position_ = position;
    return true;
}

}  // namespace Korvane::Netcode
