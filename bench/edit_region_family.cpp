// Cost of one gain-drag step through the region edit family on a large
// arrangement: 32 selected regions (one per track) set to gain 2, then the
// editor brought in line, as the edit router does. The figures are ratios:
// the step against a 16 ms frame (frame_ratio, goal at most 0.125) and
// against writing the same 32 gains straight into the persistent tables
// (direct_ratio, goal at most 50). The update alone is measured beside it.
#include "bench/support/file_scope.hpp"
#include "model/edit/edit_regions.hpp"

#include "bench/support/region_drag_fixture.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>

namespace ZAN_BENCH_FILE {

using namespace zan::model;
using zan::bench::region_drag_fixture;

struct fixture : region_drag_fixture
{
    audio_cache cache;
    edit_regions_action drag;

    fixture()
    {
        e.selection = picked;
        drag = drag_region_gain_action{ 2.0f, false, *picked.regions.begin(), picked };
    }

    arrangement set_directly() const
    {
        return changed_directly([](region& r) { r.gain = 2.0f; });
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
            if (std::abs(stepped.regions[track][fixture::region_index].gain - 2.0f) > 1e-5f)
                throw std::logic_error{ "the drag did not set the gains" };
        return f;
    }();
    return f;
}

// Runs the step and reports it against a frame and against the direct change.
template<typename Step>
void measure(benchmark::State& st, Step const& step)
{
    zan::bench::report_against_direct(st, step, [] { return shared().set_directly(); });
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
