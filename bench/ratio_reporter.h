#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace tarlo::bench {

// Prints, after the usual table, each benchmark "X" against its floor
// "X_floor" measured in the same run: the ratio of the times and the time added.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> m_nsPerIter;  // by benchmark name, median when repeated
    std::map<std::string, double> m_items;      // statements (or rows) per iteration
    // A benchmark that times each iteration itself reports "p50_us"; the
    // ratio of those medians is printed too, since a mean hides a slow tail.
    std::map<std::string, double> m_p50;
};

}  // namespace tarlo::bench
