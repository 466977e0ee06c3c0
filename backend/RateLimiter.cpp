/*
 * Decides whether a call under a key may go ahead, spending a token or returning a wait. Refill is
 * worked out from the time since a bucket was last used, so no timer runs. Prune relies on Take
 * already holding the mutex.
 */
#include "backend/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace Korvane::Backend {

int RateLimiter::Take(const std::string& key, double now) {
    if (burst_ <= 0) return 0;
    std::lock_guard lock(mutex_);
    if (buckets_.size() > pruneAbove) Prune(now);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        // Elapsed time is held at zero or more, so a clock stepping back cannot drain tokens.
        b.Tokens = std::min(burst_, b.Tokens + std::max(0.0, now - b.At) * perSecond_);
        b.At = now;
    }
    if (b.Tokens >= 1) {
        b.Tokens -= 1;
        return 0;
    }
    // With 0.25 tokens and 0.5 a second, 0.75 / 0.5 = 1.5 rounds up to 2.
    return std::max(1, static_cast<int>(std::ceil((1 - b.Tokens) / perSecond_)));
}

void RateLimiter::Prune(double now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        // A bucket that would be full again equals a fresh one, so erasing it loses nothing.
        if (it->second.Tokens + (now - it->second.At) * perSecond_ >= burst_) {
            it = buckets_.erase(it);
        } else {
            ++it;
        }
    }
    // Under a flood of distinct keys every bucket may be busy; start over rather than grow.
    if (buckets_.size() > pruneAbove) buckets_.clear();
}

}  // namespace Korvane::Backend
