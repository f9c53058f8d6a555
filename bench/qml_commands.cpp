// What the arrangement object's commands cost on their way to the store.
//   call_ratio (goal at most 3): `changeBpm` called through the meta-object,
//       as the QML engine calls an invokable, up to the queued action, against
//       dispatching the same action through the same context, measured in the
//       same run. script_ratio: the same call made from a script (QJSEngine),
//       for information.
//   paste_ratio (goal at most 1.3): one `pasteGesture` step of 32 regions on
//       a document of 30 sections, 32 tracks and 500 regions per lane with
//       1,000 history entries, from dispatch to commit, with the arrangement
//       object and the history list following the store, against the same
//       step on a store that nothing reads.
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
#include "qml/commands.hpp"
#include "qml/history_object.hpp"
#include "tests/support/test_backend.hpp"
#include "util/thread_pool_workers.hpp"

#include <QJSEngine>
#include <QMetaMethod>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace ZAN_BENCH_FILE {

using namespace zan;

QString const commands_bench_gesture = QStringLiteral("00000000-0000-4000-8000-00000000be01");

// The composer's root reducer over a loaded document, its history clock ten
// seconds on at each record so that no two edits merge; effects are dropped.
struct commands_rig
{
    commands_rig(model::arrangement document, bool attached)
      : a{ std::move(document) }
    {
        model::document_t d;
        d.arrangement = a;
        d.editor = model::reset_editor(model::editor{}, a);
        // The first region of every lane: a copy of it is 32 regions.
        model::track_set tracks;
        for (auto const& t : a.track_order)
            tracks = tracks.insert(t);
        d.editor.selection = model::time_selection{ tracks,
                                                    model::time_pos{ a.timeline[0], 0, 0.0 },
                                                    model::time_pos{ a.timeline[0], 0, 2.0 },
                                                    model::time_pos{ a.timeline[0], 0, 0.0 },
                                                    0 };
        store.dispatch(model::history_action{
          model::record_action{ model::loaded_action{ "bench.zan", d }, model::history_time{} } });
        store.step();
        if (!attached)
            return;
        object = bench::arrangement_object(store, eng, peaks);
        history = std::make_unique<qml::History>(
          model::history_context{ store.get_context() },
          store.map([](model::composer_app const& app) { return app.history; }),
          [] { return 1u; });
        QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
    }

    // `count` master gain edits, each an entry of its own.
    void add_entries(int count)
    {
        for (int k = 0; k < count; ++k)
            context.dispatch(model::edit_action{ model::arrangement_action{
              model::change_master_gain_action{ 0.5f + 0.0001f * float(k % 997) } } });
        store.step();
    }

    std::size_t entries() const { return store.get().history.snapshots.size(); }
    // What a paste places, as the clipboard list names it.
    std::string clipboard() const
    {
        auto const item =
          model::current_clipboard_item(model::visible_editor(store.get()).clipboard);
        return item ? model::describe(*item) : std::string{};
    }

    model::arrangement const a;
    int seconds = 0;
    flux::state<audio::settings, flux::automatic_tag> config{ bench::object_bench_settings() };
    test::test_backend backend;
    audio::engine eng{ backend, config, audio::engine::log_error };
    flux::manual_event_loop loop;
    flux::store<model::composer_app_action, model::composer_app> store{
        model::composer_app{},
        [this](model::composer_app app, model::composer_app_action action) {
            return model::update(std::move(app),
                                 std::move(action),
                                 [this] {
                                     seconds += 10;
                                     return model::history_time{ std::chrono::seconds{ seconds } };
                                 })
              .first;
        },
        loop
    };
    qml::Arrangement::context_t context{ store.get_context() };
    util::thread_pool_workers peak_workers{ 1 };
    qml::waveform_cache peaks{ peak_workers, loop };
    std::unique_ptr<qml::Arrangement> object;
    std::unique_ptr<qml::History> history;
};

// Seconds per call of `count` calls of fn, the queue emptied untimed after.
template<typename Fn>
double commands_bench_per_call(commands_rig& rig, int count, Fn&& fn)
{
    auto const start = std::chrono::steady_clock::now();
    for (int k = 0; k < count; ++k)
        fn();
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    rig.store.step();
    return took.count() / count;
}

void plain_command_call(benchmark::State& st)
{
    bench::qt_application();
    commands_rig rig{ bench::large_arrangement(4, 4, 4), true };
    auto const* mo = rig.object->metaObject();
    auto const method = mo->method(mo->indexOfMethod("changeBpm(double)"));
    QJSEngine js;
    js.globalObject().setProperty("arrangement", js.newQObject(rig.object.get()));
    auto const call = js.evaluate("(function() { arrangement.changeBpm(120) })");

    auto invoked = [&] {
        method.invoke(rig.object.get(), Qt::DirectConnection, Q_ARG(double, 120.0));
    };
    auto scripted = [&] { call.call(); };
    auto bare = [&] {
        rig.context.dispatch(
          model::edit_action{ model::arrangement_action{ model::change_bpm_action{ 120.0, {} } } });
    };
    // An iteration is a batch of 100 calls; the queue is emptied between.
    for (auto _ : st)
        st.SetIterationTime(100 * commands_bench_per_call(rig, 100, invoked));
    auto with = 1e300;
    auto from_script = 1e300;
    auto without = 1e300;
    for (int batch = 0; batch < 10; ++batch) {
        with = std::min(with, commands_bench_per_call(rig, 200, invoked));
        from_script = std::min(from_script, commands_bench_per_call(rig, 200, scripted));
        without = std::min(without, commands_bench_per_call(rig, 200, bare));
    }
    if (model::visible_arrangement(rig.store.get()).bpm != 120.0) {
        st.SkipWithError("the command did not reach the store");
        return;
    }
    st.counters["call_ratio"] = with / without;
    st.counters["script_ratio"] = from_script / without;
    st.counters["call_ns"] = with * 1e9;
    st.counters["script_ns"] = from_script * 1e9;
    st.counters["bare_ns"] = without * 1e9;
}
BENCHMARK(plain_command_call)
  ->Apply(bench::fastest_of_five)
  ->Iterations(50)
  ->UseManualTime()
  ->Unit(benchmark::kMicrosecond);

struct paste_rig
{
    explicit paste_rig(bool attached)
      : rig{ bench::large_arrangement(30, 32, 500), attached }
    {
        rig.context.dispatch(
          model::edit_action{ model::edit_clipboard_action{ model::copy_action{} } });
        rig.add_entries(1000);
        before = model::visible_arrangement(rig.store.get()).sections;
    }

    // Seconds of `count` steps of one paste gesture, each a new time.
    double step_seconds(int count)
    {
        std::chrono::duration<double> spent{};
        for (int k = 0; k < count; ++k) {
            time = time == 100.0 ? 200.0 : 100.0;
            auto const start = std::chrono::steady_clock::now();
            if (rig.object)
                rig.object->pasteGesture(commands_bench_gesture, 0, time);
            else
                rig.context.dispatch(qml::commands::paste_gesture(commands_bench_gesture, 0, time));
            rig.store.step();
            spent += std::chrono::steady_clock::now() - start;
        }
        return spent.count() / count;
    }

    commands_rig rig;
    persist::table<model::section> before;
    double time = 100.0;
};

void paste_gesture_step(benchmark::State& st)
{
    bench::qt_application();
    auto attached = std::make_unique<paste_rig>(true);
    auto bare = std::make_unique<paste_rig>(false);
    for (auto _ : st)
        st.SetIterationTime(attached->step_seconds(1));
    auto const [with, without] = bench::fastest_in_turns(
      [&] { return attached->step_seconds(5); }, [&] { return bare->step_seconds(5); }, 8);
    for (auto const* r : { attached.get(), bare.get() }) {
        if (r->rig.clipboard() != "1.00s time on 32 tracks" || r->rig.entries() < 1000 ||
            model::visible_arrangement(r->rig.store.get()).sections == r->before) {
            st.SkipWithError("the paste did not place 32 regions on a long history");
            return;
        }
    }
    st.counters["paste_ratio"] = with / without;
    st.counters["step_us"] = with * 1e6;
    st.counters["bare_step_us"] = without * 1e6;
    st.counters["entries"] = static_cast<double>(attached->rig.entries());
}
BENCHMARK(paste_gesture_step)
  ->Apply(bench::fastest_of_five)
  ->Iterations(10)
  ->UseManualTime()
  ->Unit(benchmark::kMicrosecond);

} // namespace
