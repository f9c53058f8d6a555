// Cost of one drag step of the selection through the edit router on a large
// arrangement: 32 selected regions (one per track) moved 1 s later with
// snapping, then the editor brought in line. The figures are ratios: the
// step against a 16 ms frame (frame_ratio, goal at most 0.125) and against
// writing the 32 moves straight into the persistent tables (direct_ratio,
// goal at most 50).
#include "bench/support/file_scope.hpp"
#include "model/edit/edit.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

constexpr std::uint64_t item_index = 15;
constexpr std::size_t region_index = 250;
constexpr double press = 7500.0;

struct fixture
{
    arrangement a = zan::bench::large_arrangement(30, 32, 500);
    editor e;
    audio_cache cache;
    edit_action drag;

    fixture()
    {
        e.timeline = initial_timeline(zan::util::random_engine{}, a);
        region_selection picked;
        for (std::int64_t t = 0; t < static_cast<std::int64_t>(a.track_order.size()); ++t)
            picked.regions = picked.regions.insert(
              pick_timeline(a, e.timeline.items, item_index, t, region_index));
        e.selection = picked;
        drag = edit_selection_action{ move_selection_action{
          press, press + 1.0, 0, 0, false, false, picked } };
    }

    // Regions lie 2 beats apart and last 2 beats: moved 2 beats later, each
    // takes the place of the next one.
    arrangement moved_directly() const
    {
        auto const section = e.timeline.items[item_index].section_id;
        auto b = a;
        b.sections = b.sections.update(section, [&](zan::model::section s) {
            for (auto const& track : a.track_order)
                s.regions = s.regions.update(track, [&](lane l) {
                    auto moved = l[region_index];
                    moved.start_time += 2.0;
                    return l.erase(region_index + 1).set(region_index, moved);
                });
            return s;
        });
        return b;
    }

    std::pair<arrangement, editor> routed() const
    {
        return update(a, e, drag, cache, clipboard_time{});
    }
};

fixture const& shared()
{
    static fixture const f;
    return f;
}

void move_selection_step(benchmark::State& st)
{
    auto const& f = shared();
    zan::bench::report_step(
      st,
      [&] { return f.routed(); },
      zan::bench::fastest_seconds([&] { return f.moved_directly(); }, 200));
}
BENCHMARK(move_selection_step)->Apply(zan::bench::fastest_of_five);

} // namespace
