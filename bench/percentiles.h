#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarlo::bench {

// Per-iteration times in microseconds, reported as "<prefix>p50_us" and
// "<prefix>p99_us": the median and the tail a cashier notices.
inline void reportPercentiles(benchmark::State& state, std::vector<double>& us, const std::string& prefix = {}) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) {
        return us[std::min(us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(us.size())))];
    };
    state.counters[prefix + "p50_us"] = at(0.50);
    state.counters[prefix + "p99_us"] = at(0.99);
}

}  // namespace tarlo::bench
