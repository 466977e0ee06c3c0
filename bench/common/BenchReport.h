#pragma once
// One benchmark figure as one JSON line on standard output:
//   {"name": ..., "figure": ..., "unit": ..., "comparison": {"name": ..., "figure": ..., "ratio": ...}}
// The comparison is the same work done by the raw library or a reference, measured beside ours.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Korvane::Bench {

struct Comparison {
    std::string name;
    double figure = 0;
};

inline void Report(const std::string& name, double figure, const std::string& unit,
                   std::optional<Comparison> comparison = std::nullopt) {
    nlohmann::json line = {{"name", name}, {"figure", figure}, {"unit", unit}};
    if (comparison) {
        line["comparison"] = {{"name", comparison->name},
                              {"figure", comparison->figure},
                              {"ratio", comparison->figure != 0 ? figure / comparison->figure : 0.0}};
    }
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

// Seconds of wall time spent in fn().
template <class Fn>
double SecondsOf(Fn&& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace Korvane::Bench
