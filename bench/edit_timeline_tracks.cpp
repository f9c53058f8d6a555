// Cost of the timeline header's length drag and of deleting a track on a
// large arrangement, each as the edit router runs it: the family reducer,
// then the editor's resync. The figures that matter are ratios: a drag step
// against a 16 ms frame (frame_ratio, goal at most 0.125) and against
// writing the length straight into the sections table (direct_ratio, goal at
// most 500: the resync rebuilds the generated timeline); deleting one of 32
// tracks through the family reducer against the frame (goal at most 0.125).
// The same deletion with the resync, the wait the user sees, against a
// fresh expansion of the arrangement after it (fresh_ratio, goal at most 2:
// a resync must not cost more than starting over).
#include "bench/support/file_scope.hpp"
#include "model/edit/edit_timeline.hpp"
#include "model/edit/edit_tracks.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/expansion.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"
#include "bench/support/thread_seconds.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

constexpr std::uint64_t dragged_item = 15;
constexpr double dragged_length = 1002.0; // beats; the sections last 1000

struct fixture
{
    arrangement a = zan::bench::large_arrangement(30, 32, 500);
    editor e;

    fixture() { e.timeline = initial_timeline(zan::util::random_engine{}, a); }

    arrangement written_directly() const
    {
        auto b = a;
        b.sections = b.sections.update(e.timeline.items[dragged_item].section_id, [](section s) {
            s.duration = dragged_length;
            return s;
        });
        return b;
    }

    editor drag_step() const
    {
        auto [b, edited] = update(a,
                                  e,
                                  edit_timeline_action{ change_timeline_section_duration_action{
                                    dragged_item, dragged_length } });
        return sync_editor(a, e, b, std::move(edited));
    }

    std::pair<arrangement, editor> delete_track() const
    {
        auto const gone = track_set{}.insert(a.track_order[16]);
        return update(a, e, edit_tracks_action{ delete_tracks_action{ gone } });
    }
};

fixture const& shared()
{
    static fixture const f = [] {
        fixture f;
        if (!(update(f.a,
                     f.e,
                     edit_timeline_action{
                       change_timeline_section_duration_action{ dragged_item, dragged_length } })
                .first == f.written_directly()))
            throw std::logic_error{ "the drag and the direct write differ" };
        return f;
    }();
    return f;
}

// Seconds of one direct write, the fastest of a few batches.
double direct_write_seconds()
{
    using clock = std::chrono::steady_clock;
    auto const& f = shared();
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
        constexpr int rounds = 200;
        auto const start = clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(f.written_directly());
        best = std::min(best, std::chrono::duration<double>(clock::now() - start).count() / rounds);
    }
    return best;
}

// Time per iteration over `seconds` per iteration.
benchmark::Counter ratio_to(benchmark::State const& st, double seconds)
{
    return benchmark::Counter(static_cast<double>(st.iterations()) * seconds,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void length_drag_step(benchmark::State& st)
{
    auto const& f = shared();
    auto const direct = direct_write_seconds();
    for (auto _ : st)
        benchmark::DoNotOptimize(f.drag_step());
    st.counters["frame_ratio"] = ratio_to(st, 0.016);
    st.counters["direct_ratio"] = ratio_to(st, direct);
}
BENCHMARK(length_drag_step)->Apply(zan::bench::fastest_of_five);

void delete_one_of_32_tracks(benchmark::State& st)
{
    auto const& f = shared();
    for (auto _ : st)
        benchmark::DoNotOptimize(f.delete_track());
    st.counters["frame_ratio"] = ratio_to(st, 0.016);
}
BENCHMARK(delete_one_of_32_tracks)->Apply(zan::bench::fastest_of_five);

// Seconds of a fresh expansion of the arrangement after the deletion, the
// fastest of a few batches: what starting over would cost.
// Counted in this thread's processor time, as the benchmark's own times are.
double fresh_expansion_seconds()
{
    auto const after = shared().delete_track().first;
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
        constexpr int rounds = 5;
        auto const start = zan::bench::thread_seconds();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(initial_timeline(zan::util::random_engine{}, after));
        best = std::min(best, (zan::bench::thread_seconds() - start) / rounds);
    }
    return best;
}

void delete_one_of_32_tracks_and_resync(benchmark::State& st)
{
    auto const& f = shared();
    auto const fresh = fresh_expansion_seconds();
    for (auto _ : st) {
        auto [b, edited] = f.delete_track();
        benchmark::DoNotOptimize(sync_editor(f.a, f.e, b, std::move(edited)));
    }
    st.counters["frame_ratio"] = ratio_to(st, 0.016);
    st.counters["fresh_ratio"] = ratio_to(st, fresh);
}
BENCHMARK(delete_one_of_32_tracks_and_resync)->Apply(zan::bench::fastest_of_five);

} // namespace
