#pragma once
// A token bucket on the caller's clock: what a sender may do per second, with a short burst saved up.
// The server keeps one per connection (or per object a connection drives) for each kind of request.
#include <algorithm>
#include <cstdint>

namespace Korvane::Netcode {

class RateBudget {
public:
    RateBudget() = default;
    // `perSecond` > 0 refills the budget; `burst` >= the largest single cost is the most it holds. It
    // starts full.
    RateBudget(double perSecond, double burst) : perSecond_(perSecond), burst_(burst), tokens_(burst) {}

    // Spends `cost` at `now` (seconds) when the budget holds it; otherwise spends nothing and counts a
    // refusal.
    bool Take(double now, double cost = 1) {
        if (started_) tokens_ = std::min(burst_, tokens_ + std::max(now - last_, 0.0) * perSecond_);
        started_ = true;
        last_ = now;
        if (tokens_ < cost) {
            ++refused_;
            return false;
        }
        tokens_ -= cost;
        return true;
    }

    // Changes the pace (what is held now), keeping what is saved up to the new burst; full before the
    // first request.
    void SetRate(double perSecond, double burst) {
        perSecond_ = perSecond;
        burst_ = burst;
        tokens_ = started_ ? std::min(tokens_, burst_) : burst_;
    }

    std::uint64_t refusedCount() const { return refused_; }
    double perSecond() const { return perSecond_; }

private:
    double perSecond_ = 1;
    double burst_ = 1;
    double tokens_ = 1;
    double last_ = 0;
    bool started_ = false;
    std::uint64_t refused_ = 0;
};

}  // namespace Korvane::Netcode
