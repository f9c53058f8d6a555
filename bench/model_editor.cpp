// Cost of the editor's selection work on a large arrangement. The figures
// that matter are ratios: a rubber band over every region and the repair of
// a selection of every region, each against a bare walk over the same
// regions; and adding an unchanged state to the clipboard (shared storage)
// against comparing two separately built, equal states.
#include "bench/support/file_scope.hpp"
#include "model/editor/clipboard.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"

#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

constexpr int section_count = 64;
constexpr int track_count = 16;
constexpr int regions_per_lane = 50;

arrangement build_arrangement()
{
    return zan::bench::large_arrangement(section_count, track_count, regions_per_lane, 0.5);
}

struct fixture
{
    arrangement a = build_arrangement();
    timeline_state state = initial_timeline(zan::util::random_engine{}, a);
    view_state view;

    select_region_range_action band() const
    {
        return {
            0, track_count - 1, 0.0, state.items.back().end, empty_selection(), empty_selection()
        };
    }
};

fixture const& shared()
{
    static fixture const f;
    return f;
}

// Baseline: visit every region of every lane of every item.
void walk_regions(benchmark::State& st)
{
    auto const& f = shared();
    for (auto _ : st) {
        double sum = 0.0;
        for (auto const& item : f.state.items)
            for (auto const& id : f.a.track_order)
                for (auto const& r : f.a.sections.at(item.section_id).regions[id])
                    sum += r.start_time;
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * section_count * track_count * regions_per_lane);
}
BENCHMARK(walk_regions)->Unit(benchmark::kMillisecond);

void rubber_band_over_everything(benchmark::State& st)
{
    auto const& f = shared();
    for (auto _ : st)
        benchmark::DoNotOptimize(update(empty_selection(), f.band(), f.a, f.state, f.view));
    st.SetItemsProcessed(st.iterations() * section_count * track_count * regions_per_lane);
}
BENCHMARK(rubber_band_over_everything)->Unit(benchmark::kMillisecond);

void repair_selection_of_everything(benchmark::State& st)
{
    auto const& f = shared();
    auto const all = update(empty_selection(), f.band(), f.a, f.state, f.view);
    for (auto _ : st)
        benchmark::DoNotOptimize(fix_selection(f.a, f.state, all));
    st.SetItemsProcessed(st.iterations() * section_count * track_count * regions_per_lane);
}
BENCHMARK(repair_selection_of_everything)->Unit(benchmark::kMillisecond);

clipboard_item copy_of(fixture const& f)
{
    return { f.a, f.state, update(empty_selection(), f.band(), f.a, f.state, f.view), {} };
}

// Baseline: two equal states built apart share nothing, so comparing them
// walks everything.
void compare_separate_states(benchmark::State& st)
{
    auto const one = copy_of(shared());
    auto const other = copy_of(fixture{});
    for (auto _ : st)
        benchmark::DoNotOptimize(one == other);
}
BENCHMARK(compare_separate_states)->Unit(benchmark::kMicrosecond);

void add_unchanged_state_to_clipboard(benchmark::State& st)
{
    auto const item = copy_of(shared());
    auto const c = update(clipboard{}, add_to_clipboard_action{ item });
    for (auto _ : st)
        benchmark::DoNotOptimize(update(c, add_to_clipboard_action{ item }));
}
BENCHMARK(add_unchanged_state_to_clipboard)->Unit(benchmark::kMicrosecond);

} // namespace
