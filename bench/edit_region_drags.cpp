// Cost of one step of a region start drag on a large arrangement: 32
// selected regions (one per track) dragged 0.5 s to the right, snapped,
// then the editor brought in line, as the edit router does. The figures
// are ratios: the step against a 16 ms frame (frame_ratio, goal at most
// 0.125) and against writing the same 32 region changes straight into the
// persistent tables (direct_ratio, goal at most 50). The drag alone, without
// the editor resynchronisation, is measured beside it.
#include "bench/support/file_scope.hpp"
#include "model/edit/region_edge_drags.hpp"

#include "bench/support/region_drag_fixture.hpp"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace ZAN_BENCH_FILE {

using namespace zan::model;
using zan::bench::region_drag_fixture;

constexpr double press = 7500.0;
constexpr double moved = 0.5; // one grid step at 120 bpm

struct fixture : region_drag_fixture
{
    // Regions lie 2 beats apart and last 1 s (2 beats): the start moves one
    // beat later over the same audio.
    arrangement dragged_directly() const
    {
        return changed_directly([](region& r) {
            r.start_time += 1.0;
            r.buffer_start += moved;
            r.duration_raw -= moved;
        });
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
    zan::bench::report_against_direct(st, step, [] { return shared().dragged_directly(); });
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
