// Cost of building and comparing a large arrangement. The figure that matters
// is the ratio of comparing after a one-region edit (shared storage) to a full
// comparison of two separately built, equal arrangements.
#include "bench/support/file_scope.hpp"
#include "model/arrangement/arrangement.hpp"

#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

constexpr int section_count = 200;
constexpr int track_count = 16;
constexpr int regions_per_lane = 50;

arrangement build_arrangement()
{
    return zan::bench::large_arrangement(section_count, track_count, regions_per_lane);
}

// The arrangement with the probability of one region in the middle changed.
arrangement change_one_region(arrangement a)
{
    auto const section = a.section_order[section_count / 2];
    auto const track = a.track_order[track_count / 2];
    a.sections = a.sections.update(section, [&](zan::model::section s) {
        s.regions = s.regions.update(track, [](lane l) {
            return l.update(regions_per_lane / 2, [](region r) {
                r.probability = 50.0f;
                return r;
            });
        });
        return s;
    });
    return a;
}

void build(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(build_arrangement());
}
BENCHMARK(build)->Unit(benchmark::kMillisecond);

void compare_separately_built(benchmark::State& state)
{
    auto const a = build_arrangement();
    auto const b = build_arrangement();
    for (auto _ : state) {
        auto const equal = a == b;
        benchmark::DoNotOptimize(equal);
        if (!equal)
            state.SkipWithError("separately built arrangements differ");
    }
}
BENCHMARK(compare_separately_built)->Unit(benchmark::kMicrosecond);

void compare_after_one_region_edit(benchmark::State& state)
{
    auto const a = build_arrangement();
    auto const b = change_one_region(a);
    for (auto _ : state) {
        auto const equal = a == b;
        benchmark::DoNotOptimize(equal);
        if (equal)
            state.SkipWithError("the edit was not seen");
    }
}
BENCHMARK(compare_after_one_region_edit)->Unit(benchmark::kMicrosecond);

void edit_one_region(benchmark::State& state)
{
    auto const a = build_arrangement();
    for (auto _ : state)
        benchmark::DoNotOptimize(change_one_region(a));
}
BENCHMARK(edit_one_region)->Unit(benchmark::kMicrosecond);

} // namespace
