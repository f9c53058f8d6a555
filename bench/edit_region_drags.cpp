// Cost of one step of a region start drag on a large arrangement: 32
// selected regions (one per track) dragged 0.5 s to the right, snapped,
// then the editor brought in line, as the edit router does. The figures
// are ratios: the step against a 16 ms frame (frame_ratio, goal at most
// 0.125) and against writing the same 32 region changes straight into the
// persistent tables (direct_ratio, goal at most 50). The drag alone, without
// the editor resynchronisation, is measured beside it.
#include "model/edit/region_edge_drags.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

using namespace zan::model;

constexpr std::uint64_t item_index = 15;
constexpr std::size_t region_index = 250;
constexpr double press = 7500.0;
constexpr double moved = 0.5; // one grid step at 120 bpm

struct fixture
{
    arrangement a = zan::bench::large_arrangement(30, 32, 500);
    editor e;
    region_selection picked;

    fixture()
    {
        e.timeline = initial_timeline(zan::util::random_engine{}, a);
        for (std::int64_t t = 0; t < static_cast<std::int64_t>(a.track_order.size()); ++t)
            picked.regions = picked.regions.insert(
              pick_timeline(a, e.timeline.items, item_index, t, region_index));
    }

    // Regions lie 2 beats apart and last 1 s (2 beats): the start moves one
    // beat later over the same audio.
    arrangement dragged_directly() const
    {
        auto const section = e.timeline.items[item_index].section_id;
        auto b = a;
        b.sections = b.sections.update(section, [&](zan::model::section s) {
            for (auto const& track : a.track_order)
                s.regions = s.regions.update(track, [&](lane l) {
                    return l.update(region_index, [&](region r) {
                        r.start_time += 1.0;
                        r.buffer_start += moved;
                        r.duration_raw -= moved;
                        return r;
                    });
                });
            return s;
        });
        return b;
    }

    std::pair<arrangement, editor> dragged() const
    {
        auto [b, f] = drag_region_start(a, e, picked, press, press + moved, false);
        f = sync_editor(a, e, b, std::move(f));
        return { std::move(b), std::move(f) };
    }
};

fixture const& shared()
{
    static fixture const f = [] {
        fixture f;
        if (!(f.dragged().first.sections == f.dragged_directly().sections))
            throw std::logic_error{ "the two drags differ" };
        return f;
    }();
    return f;
}

// Runs the step and reports it against a frame and against the direct change.
template<typename Step>
void measure(benchmark::State& st, Step const& step)
{
    auto const& f = shared();
    zan::bench::report_step(
      st, step, zan::bench::fastest_seconds([&] { return f.dragged_directly(); }, 200));
}

void drag_region_start_step(benchmark::State& st)
{
    measure(st, [] { return shared().dragged(); });
}
BENCHMARK(drag_region_start_step)->Apply(zan::bench::fastest_of_five);

// The drag alone, without bringing the editor in line: how much of the step
// is the edit and how much the timeline resynchronisation.
void drag_region_start_without_sync(benchmark::State& st)
{
    measure(st, [] {
        auto const& f = shared();
        return drag_region_start(f.a, f.e, f.picked, press, press + moved, false);
    });
}
BENCHMARK(drag_region_start_without_sync)->Apply(zan::bench::fastest_of_five);

} // namespace
