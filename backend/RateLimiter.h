#pragma once
// Token buckets by key (an address, a device, an account): Burst calls at once, refilled at
// PerSecond. Thread-safe; idle buckets are pruned so the table stays bounded.
#include <mutex>
#include <string>
#include <unordered_map>

namespace Korvane::Backend {

class RateLimiter {
public:
    RateLimiter(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}

    // 0 when the call may go ahead (and is counted); otherwise the whole seconds to wait.
    int Take(const std::string& key, double now);
    bool Enabled() const { return burst_ > 0; }

private:
    struct Bucket {
        double Tokens;
        double At;
    };
    void Prune(double now);

    static constexpr std::size_t pruneAbove = 100000;
    double burst_, perSecond_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace Korvane::Backend
