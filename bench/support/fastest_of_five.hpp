#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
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

// Seconds per call of a baseline measured beside a benchmark, the fastest of
// five batches of `calls` calls.
template<typename Call>
double fastest_seconds(Call const& call, int calls)
{
    auto best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        auto const start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            benchmark::DoNotOptimize(call());
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / calls);
    }
    return best;
}

// Batches of two measurements taken in turn, the fastest of each: the
// machine may be shared, and both sides see the same moments of it. Each
// call returns the seconds of one batch.
template<typename With, typename Without>
std::pair<double, double> fastest_in_turns(With const& with, Without const& without, int batches)
{
    auto best = std::pair{ 1e300, 1e300 };
    for (int batch = 0; batch < batches; ++batch) {
        best.first = std::min(best.first, with());
        best.second = std::min(best.second, without());
    }
    return best;
}

// Seconds per call of a frame's step, each call timed on its own after
// `between` ran unmeasured (the wait for the next frame, the events that
// arrived meanwhile): back to back, the steps of a playing root would find
// the playhead where the last one left it. The fastest of `batches` batches
// of `calls` calls.
template<typename Call>
double paced_seconds(Call const& call, std::function<void()> const& between, int calls, int batches)
{
    auto best = 1e300;
    for (int batch = 0; batch < batches; ++batch) {
        std::chrono::duration<double> total{};
        for (int i = 0; i < calls; ++i) {
            between();
            auto const start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(call());
            total += std::chrono::steady_clock::now() - start;
        }
        best = std::min(best, total.count() / calls);
    }
    return best;
}

// Runs the step for the benchmark and reports its time against a 16 ms frame
// (frame_ratio) and against a baseline of `direct` seconds (direct_ratio).
template<typename Step>
void report_step(benchmark::State& st, Step const& step, double direct)
{
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : st)
        benchmark::DoNotOptimize(step());
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    auto const seconds = took.count() / static_cast<double>(st.iterations());
    st.counters["frame_ratio"] = seconds / 0.016;
    st.counters["direct_ratio"] = seconds / direct;
}

} // namespace zan::bench
