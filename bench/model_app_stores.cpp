// The player's root reducer against the bare timeline reducer: a timeline
// expansion on a document of 10,000 regions. direct_ratio is the root's time
// over the timeline reducer's, measured in the same run.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"
#include "model/app/player_app.hpp"
#include "model/timeline/expansion.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace zan;
using namespace zan::model;

// 10 sections of 100 s, 10 tracks of 100 regions each, and a form in which
// every section may follow every other.
arrangement player_bench_document()
{
    auto a = zan::bench::large_arrangement(10, 10, 100);
    a.timeline = {};
    auto f = *a.forms.find(a.current_form);
    for (auto const& from : a.section_order) {
        f.start_probabilities = f.start_probabilities.set(from, 1.0f);
        for (auto const& to : a.section_order)
            f.transition_probabilities = f.transition_probabilities.set({ from, to }, 1.0f);
    }
    a.forms = a.forms.insert(f);
    return a;
}

struct player_timing
{
    player_app app;
    // Three sections more than the five minutes already drawn.
    expand_timeline_state_action expand{ 600.0, {} };

    player_timing()
    {
        document_t d;
        d.arrangement = player_bench_document();
        app =
          update(app, document_cache_action{ load_document_ok_action{ "/songs/large", d } }).first;
        app = update(app, timeline_state_action{ expand_timeline_state_action{ 300.0, {} } }).first;
    }
};

void player_timeline_expansion(benchmark::State& st)
{
    static player_timing const t;
    auto const through_root = [&] { return update(t.app, timeline_state_action{ t.expand }); };
    auto const bare = [&] { return update(t.app.timeline_state, t.expand, t.app.arrangement); };
    for (auto _ : st)
        benchmark::DoNotOptimize(through_root());
    // Both the fastest of a few batches, so that a busy moment of the
    // machine does not fall on one side only.
    st.counters["direct_ratio"] =
      zan::bench::fastest_seconds(through_root, 20) / zan::bench::fastest_seconds(bare, 20);
    st.counters["sections"] = double(through_root().first.arrangement.timeline.size());
}
BENCHMARK(player_timeline_expansion)->Apply(zan::bench::fastest_of_five);

} // namespace
