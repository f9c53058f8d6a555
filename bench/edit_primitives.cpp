// Cost of the editing primitives on a large arrangement. The figures that
// matter are ratios: moving one region by 1 s through cut_regions and
// place_regions against writing the same change straight into the
// persistent tables (direct_ratio, goal at most 200), and snapping that
// moved selection against a 16 ms frame (frame_ratio, goal at most 0.125).
#include "bench/support/file_scope.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/snap_selection.hpp"
#include "model/edit/take_regions.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

constexpr std::uint64_t item_index = 15;
constexpr std::int64_t track_index = 16;
constexpr std::size_t region_index = 250;

struct fixture
{
    arrangement a = zan::bench::large_arrangement(30, 32, 500);
    editor e;
    region_selection picked;

    fixture()
    {
        e.timeline = initial_timeline(zan::util::random_engine{}, a);
        picked = to_region_selection(
          { pick_timeline(a, e.timeline.items, item_index, track_index, region_index) });
    }

    // Regions lie 2 beats (1 s) apart and last 1 s: moved by 1 s the region
    // takes the place of the next one.
    arrangement moved_directly() const
    {
        auto const track = a.track_order[static_cast<std::size_t>(track_index)];
        auto const section = e.timeline.items[item_index].section_id;
        auto b = a;
        b.sections = b.sections.update(section, [&](zan::model::section s) {
            s.regions = s.regions.update(track, [&](lane l) {
                auto r = l[region_index];
                r.start_time += 2.0;
                return l.erase(region_index).set(region_index, r);
            });
            return s;
        });
        return b;
    }

    arrangement moved_by_primitives() const
    {
        auto cut = cut_regions(a, picked, e.timeline);
        return place_regions(
                 std::move(cut.arrangement), e, cut.regions, cut.picks, e.timeline, 1.0, 0)
          .first;
    }
};

fixture const& shared()
{
    static fixture const f = [] {
        fixture f;
        if (!(f.moved_by_primitives().sections == f.moved_directly().sections))
            throw std::logic_error{ "the two moves differ" };
        return f;
    }();
    return f;
}

// Time per iteration over `seconds` per iteration.
benchmark::Counter ratio_to(benchmark::State const& st, double seconds)
{
    return benchmark::Counter(static_cast<double>(st.iterations()) * seconds,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void move_region_by_cut_and_place(benchmark::State& st)
{
    auto const& f = shared();
    auto const direct = zan::bench::fastest_seconds([&] { return f.moved_directly(); }, 2000);
    for (auto _ : st)
        benchmark::DoNotOptimize(f.moved_by_primitives());
    st.counters["direct_ratio"] = ratio_to(st, direct);
}
BENCHMARK(move_region_by_cut_and_place)->Apply(zan::bench::fastest_of_five);

void snap_moved_selection(benchmark::State& st)
{
    auto const& f = shared();
    auto const current = selection{ f.picked };
    for (auto _ : st)
        benchmark::DoNotOptimize(
          snap_selection(f.a, f.e.view.grid_division, f.e.timeline, current, 1.0, 0));
    // Time per snap over one 16 ms frame of a 60 Hz display.
    st.counters["frame_ratio"] = ratio_to(st, 0.016);
}
BENCHMARK(snap_moved_selection)->Apply(zan::bench::fastest_of_five);

} // namespace
