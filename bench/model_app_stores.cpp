// Cost of the composer's root reducer around one edit on a document of 10k
// regions: the edit recorded through update(composer_app, ...) against the
// same record given to the history reducer alone (history_ratio, goal at
// most 1.2). The difference is the follow-up steps that run after every
// action, which must stay cheap when nothing they watch has changed.
#include "model/app/composer_app.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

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
