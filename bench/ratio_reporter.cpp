/*
 * Console reporter that also records, per benchmark function, the time per iteration in
 * nanoseconds, the per_iter count and p50_us. After all runs it prints each benchmark that has a
 * _floor twin: the time ratio, the time added per item, and the p50 ratio when both have one.
 */
#include "bench/ratio_reporter.h"

#include <cstdio>

namespace tarlo::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
        // Skips the mean and other aggregates but keeps the median. Entries are keyed by function
        // name, so a later run replaces an earlier one.
        if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
        std::string name = r.run_name.function_name;
        // Converts to nanoseconds; 2.5 in milliseconds becomes 2.5e6.
        m_nsPerIter[name] = r.GetAdjustedRealTime() *
                            (r.time_unit == benchmark::kMicrosecond   ? 1e3
                             : r.time_unit == benchmark::kMillisecond ? 1e6
                             : r.time_unit == benchmark::kSecond      ? 1e9
                                                                      : 1.0);
        if (auto it = r.counters.find("per_iter"); it != r.counters.end())
            m_items[name] = it->second.value;
        if (auto it = r.counters.find("p50_us"); it != r.counters.end())
            m_p50[name] = it->second.value;
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %10s %14s\n", "against the floor", "ratio", "added/item");
    for (const auto& [name, ns] : m_nsPerIter) {
        const std::string floor = name + "_floor";
        auto f = m_nsPerIter.find(floor);
        if (f == m_nsPerIter.end()) continue;
        // Without per_iter, one iteration counts as one item. For example, 300 ms against a 100 ms
        // floor over 3600 keystrokes prints 3.00x and 55.56 us added.
        const double items = m_items.count(name) ? m_items[name] : 1.0;
        std::printf("%-40s %9.2fx %11.2f us\n", name.c_str(), ns / f->second,
                    (ns - f->second) / items / 1e3);
        if (m_p50.count(name) && m_p50.count(floor) && m_p50[floor] > 0)
            std::printf("%-40s %9.2fx\n", (name + " (p50)").c_str(), m_p50[name] / m_p50[floor]);
    }
    std::fflush(stdout);
}

}  // namespace tarlo::bench
