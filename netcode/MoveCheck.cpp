#include "netcode/MoveCheck.h"

#include <algorithm>
#include <cmath>

namespace Korvane::Netcode {

namespace {
constexpr double Slack = 0.01;  // units: rounding of positions on the wire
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
