// The root reducers against the reducers they wrap, on a document of 10k
// regions (history_ratio and direct_ratio, goal at most 1.2 each): an edit recorded through
// update(composer_app, ...) against the same record given to the history
// reducer alone, and a timeline expansion through the player's root against
// the bare timeline reducer. The difference is the follow-up steps that run
// after every action, which must stay cheap when nothing they watch changed.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/large_arrangement.hpp"
#include "model/app/composer_app.hpp"
#include "model/app/player_app.hpp"
#include "model/timeline/expansion.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

history_time composer_at_seconds(std::int64_t s)
{
    return history_time{ std::chrono::seconds{ s } };
}

struct composer_timing
{
    arrangement a = zan::bench::large_arrangement(10, 10, 100);
    composer_app app = opened(a);
    // Recorded well after the load, so it makes an entry of its own.
    history_action edit = record_action{ edit_action{ arrangement_action{
                                           region_edit{ a.section_order[3],
                                                        a.track_order[2],
                                                        7,
                                                        change_region_gain_action{ 0.5f } } } },
                                         composer_at_seconds(5) };

    composer_app_action root_edit = edit;

    static composer_app opened(arrangement const& a)
    {
        document_t d;
        d.arrangement = a;
        d.editor = reset_editor(editor{}, a);
        composer_app_action const load = history_action{ record_action{
          loaded_action{ "bench.zan", d }, composer_at_seconds(0) } };
        return update(composer_app{}, load).first;
    }

    // Seconds of the bare history reducer call, the fastest of a few runs.
    double history_seconds() const
    {
        return zan::bench::fastest_seconds(
          [&] { return update(app.history, edit, app.audio_cache); }, 20);
    }
};

composer_timing const& composer_shared()
{
    static composer_timing const t;
    return t;
}

void composer_edit_through_root(benchmark::State& st)
{
    auto const& t = composer_shared();
    for (auto _ : st)
        benchmark::DoNotOptimize(update(t.app, t.root_edit));
    // Both sides measured alike, each the fastest of five batches, so that
    // a busy machine weighs on them the same way.
    auto const root = zan::bench::fastest_seconds([&] { return update(t.app, t.root_edit); }, 20);
    st.counters["history_ratio"] = root / t.history_seconds();
}
BENCHMARK(composer_edit_through_root)->Apply(zan::bench::fastest_of_five);

} // namespace

namespace ZAN_BENCH_FILE {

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
