// Cost of one gain-drag step through the region edit family on a large
// arrangement: 32 selected regions (one per track) set to gain 2, then the
// editor brought in line, as the edit router does. The figures are ratios:
// the step against a 16 ms frame (frame_ratio, goal at most 0.125) and
// against writing the same 32 gains straight into the persistent tables
// (direct_ratio, goal at most 50). The update alone is measured beside it.
#include "model/edit/edit_regions.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

using namespace zan::model;

constexpr std::uint64_t item_index = 15;
constexpr std::size_t region_index = 250;

struct fixture
{
    arrangement a = zan::bench::large_arrangement(30, 32, 500);
    editor e;
    audio_cache cache;
    edit_regions_action drag;

    fixture()
    {
        e.timeline = initial_timeline(zan::util::random_engine{}, a);
        region_selection picked;
        for (std::int64_t t = 0; t < static_cast<std::int64_t>(a.track_order.size()); ++t)
            picked.regions = picked.regions.insert(
              pick_timeline(a, e.timeline.items, item_index, t, region_index));
        e.selection = picked;
        drag = drag_region_gain_action{ 2.0f, false, *picked.regions.begin(), picked };
    }

    section_id dragged_section() const { return e.timeline.items[item_index].section_id; }

    arrangement set_directly() const
    {
        auto b = a;
        b.sections = b.sections.update(dragged_section(), [&](section s) {
            for (auto const& track : a.track_order)
                s.regions = s.regions.update(track, [&](lane l) {
                    return l.update(region_index, [&](region r) {
                        r.gain = 2.0f;
                        return r;
                    });
                });
            return s;
        });
        return b;
    }

    std::pair<arrangement, editor> step() const
    {
        auto [b, f] = update(a, e, drag, cache, clipboard_time{});
        f = sync_editor(a, e, b, std::move(f));
        return { std::move(b), std::move(f) };
    }
};

fixture const& shared()
{
    static fixture const f = [] {
        fixture f;
        auto const stepped = f.step().first.sections.at(f.dragged_section());
        for (auto const& track : f.a.track_order)
            if (std::abs(stepped.regions[track][region_index].gain - 2.0f) > 1e-5f)
                throw std::logic_error{ "the drag did not set the gains" };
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
      st, step, zan::bench::fastest_seconds([&] { return f.set_directly(); }, 200));
}

void drag_region_gain_through_family(benchmark::State& st)
{
    measure(st, [] { return shared().step(); });
}
BENCHMARK(drag_region_gain_through_family)->Apply(zan::bench::fastest_of_five);

// The family's update alone: how much of the step is the edit and how much
// the resynchronisation of the generated timeline.
void drag_region_gain_without_sync(benchmark::State& st)
{
    measure(st, [] {
        auto const& f = shared();
        return update(f.a, f.e, f.drag, f.cache, clipboard_time{});
    });
}
BENCHMARK(drag_region_gain_without_sync)->Apply(zan::bench::fastest_of_five);

} // namespace
