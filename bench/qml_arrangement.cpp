// What the interface's arrangement object adds to a store step on a document
// of 10 sections, 64 tracks and 16 regions per lane (10,240 regions).
//   step_ratio (goal at most 1.3): dispatching one region edit and stepping
//       the composer's root reducer, with the Arrangement, a row object of
//       every track, section, form and timeline item, and a section found by
//       id all following the store, against the same step on a store that
//       nothing reads, measured in the same run.
#include "audio/engine.hpp"
#include "bench/support/arrangement_object.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/large_arrangement.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/app/composer_app.hpp"
#include "qml/arrangement_object.hpp"
#include "tests/support/test_backend.hpp"
#include "util/thread_pool_workers.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

// The composer's root reducer over a loaded document; effects are dropped,
// since the edit starts none.
struct arrangement_rig
{
    explicit arrangement_rig(bool attached)
    {
        model::document_t d;
        d.arrangement = a;
        d.editor = model::reset_editor(model::editor{}, a);
        store.dispatch(model::history_action{
          model::record_action{ model::loaded_action{ "bench.zan", d }, model::history_time{} } });
        store.step();
        if (!attached)
            return;
        object = bench::arrangement_object(store, eng, peaks);
        auto keep_rows = [&](QAbstractItemModel& list, int role) {
            for (int row = 0; row < list.rowCount(); ++row)
                rows.emplace_back(list.data(list.index(row, 0), role).value<QObject*>());
        };
        keep_rows(*object->tracks(), qml::Tracks::object_role);
        keep_rows(*object->sections(), qml::Sections::object_role);
        keep_rows(*object->forms(), qml::Forms::object_role);
        keep_rows(*object->timeline(), qml::Timeline::item_role);
        rows.emplace_back(
          object->sections()->find(QString::fromStdString(a.section_order[3].to_string())));
    }

    // Seconds of `count` steps, each reducing one region edit.
    double step_seconds(int count)
    {
        std::chrono::duration<double> spent{};
        for (int k = 0; k < count; ++k) {
            gain = gain == 0.5f ? 0.25f : 0.5f;
            auto const start = std::chrono::steady_clock::now();
            store.dispatch(model::edit_action{ model::arrangement_action{
              model::region_edit{ a.section_order[3],
                                  a.track_order[20],
                                  7,
                                  model::change_region_gain_action{ gain } } } });
            store.step();
            spent += std::chrono::steady_clock::now() - start;
        }
        return spent.count() / count;
    }

    bool edited() const
    {
        auto const& now = model::visible_arrangement(store.get());
        return (*now.sections.find(a.section_order[3])->regions.find(a.track_order[20]))[7].gain ==
               gain;
    }

    model::arrangement const a = bench::large_arrangement(10, 64, 16);
    flux::state<audio::settings, flux::automatic_tag> config{ bench::object_bench_settings() };
    test::test_backend backend;
    audio::engine eng{ backend, config, audio::engine::log_error };
    flux::manual_event_loop loop;
    flux::store<model::composer_app_action, model::composer_app> store{
        model::composer_app{},
        [](model::composer_app app, model::composer_app_action action) {
            return model::update(std::move(app), std::move(action)).first;
        },
        loop
    };
    util::thread_pool_workers peak_workers{ 1 };
    qml::waveform_cache peaks{ peak_workers, loop };
    float gain = 0.5f;
    std::unique_ptr<qml::Arrangement> object;
    std::vector<std::unique_ptr<QObject>> rows;
};

void arrangement_store_step(benchmark::State& st)
{
    bench::qt_application();
    auto attached = std::make_unique<arrangement_rig>(true);
    auto bare = std::make_unique<arrangement_rig>(false);
    for (auto _ : st)
        st.SetIterationTime(attached->step_seconds(1));
    auto const [with, without] = bench::fastest_in_turns(
      [&] { return attached->step_seconds(20); }, [&] { return bare->step_seconds(20); }, 10);
    if (!attached->edited() || !bare->edited()) {
        st.SkipWithError("the edit did not reach the store");
        return;
    }
    st.counters["step_ratio"] = with / without;
    st.counters["step_us"] = with * 1e6;
    st.counters["bare_step_us"] = without * 1e6;
    st.counters["rows"] = static_cast<double>(attached->rows.size());
}
BENCHMARK(arrangement_store_step)
  ->Apply(bench::fastest_of_five)
  ->UseManualTime()
  ->Unit(benchmark::kMicrosecond);

} // namespace
