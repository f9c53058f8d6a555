#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace zan::bench {

// The machine may be shared: the fastest of a few runs is the figure.
inline void fastest_of_five(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ComputeStatistics(
        "min", [](std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

} // namespace zan::bench
