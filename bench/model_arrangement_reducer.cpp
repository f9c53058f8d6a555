// Cost of one edit through the arrangement reducer on a large arrangement.
// The baseline is the same region change written directly on the tables; the
// figures that matter are the ratios of the reducer's cases to it.
#include "bench/support/file_scope.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/cleanups.hpp"

#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

// With these sizes the arrangement holds 200 * 16 * 50 = 160,000 regions, and halving them picks
// section 100, track 8 and region 25.
constexpr int section_count = 200;
constexpr int track_count = 16;
constexpr int regions_per_lane = 50;

arrangement build_arrangement()
{
    return zan::bench::large_arrangement(section_count, track_count, regions_per_lane);
}

arrangement const& large()
{
    // Built on the first call and kept for the whole run, so the cases share one input. It is
    // const because a case that changed it would alter what the later ones measure.
    static auto const a = build_arrangement();
    return a;
}

section_id middle_section()
{
    return large().section_order[section_count / 2];
}

track_id middle_track()
{
    return large().track_order[track_count / 2];
}

void baseline_direct_region_edit(benchmark::State& state)
{
    // Fetched ahead of the loop, so that a first call builds the arrangement outside the timed
    // part.
    auto const& a = large();
    for (auto _ : state) {
        auto b = a;
        // Each level hands its changed copy back to the table above it; a lambda that dropped its
        // return value would lose the edit.
        b.sections = b.sections.update(middle_section(), [](section s) {
            s.regions = s.regions.update(middle_track(), [](lane l) {
                return l.update(regions_per_lane / 2, [](region r) {
                    r.mute = true;
                    return r;
                });
            });
            return s;
        });
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(baseline_direct_region_edit)->Unit(benchmark::kMicrosecond);

void reduce(benchmark::State& state, arrangement_action const& action)
{
    auto const& a = large();
    // Each pass starts again from the same arrangement and drops the result, so added sections or
    // duplicated tracks do not pile up.
    for (auto _ : state)
        benchmark::DoNotOptimize(update(a, action));
}

// The arguments are evaluated when the case runs, before the loop in reduce, so finding the ids
// and building the action are not timed. Section, track, index and mute value must match the
// baseline's, or the ratio compares different edits.
BENCHMARK_CAPTURE(reduce,
                  region_edit,
                  region_edit{ middle_section(),
                               middle_track(),
                               regions_per_lane / 2,
                               change_region_mute_action{ true } })
  ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reduce, master_gain, change_master_gain_action{ 0.5f })
  ->Unit(benchmark::kMicrosecond);
// Changes section_order, so the timeline is cleaned as well.
BENCHMARK_CAPTURE(reduce, add_section, add_section_action{})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reduce, delete_section, delete_section_action{ middle_section() })
  ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reduce,
                  duplicate_track,
                  duplicate_tracks_action{ zan::persist::flex_vector<track_id>{ middle_track() },
                                           0 })
  ->Unit(benchmark::kMicrosecond);

void clean_document_cleanups(benchmark::State& state)
{
    auto const& a = large();
    for (auto _ : state) {
        // This call takes the whole arrangement; the three after it each replace one table of b,
        // checked against another of its tables.
        auto b = cleanup_duplicate_files(a);
        b.forms = cleanup_section_probabilities(b.sections, b.forms);
        b.timeline = cleanup_section_ids(b.sections, b.timeline);
        b.sections = cleanup_lanes(b.tracks, b.sections);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(clean_document_cleanups)->Unit(benchmark::kMicrosecond);

} // namespace
