// The editor object over the composer store. write_ratio (goal at most 5):
// an offsetX write as the QML engine makes it, through the property, its
// lens, the write-through view cursor, the watchers and the dispatch, against
// a bare dispatch of the same view action. commit_ratio (goal at most 1.5):
// the store step after a selection change on a 1,000-item timeline with the
// editor, its selection and playback objects and 64 active wrappers
// attached, against the same step without them followed by direct calls of
// the selection queries they derive.
#include "bench/support/composer_bench_store.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/large_arrangement.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/store.hpp"
#include "model/app/composer_app.hpp"
#include "model/editor/selection_queries.hpp"
#include "qml/editor_object.hpp"

#include <QCoreApplication>
#include <QMetaProperty>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

// Times the editor object against the plain store work beneath it, once for writing and once for
// reading. The first benchmark sets offsetX through the meta-object, then dispatches the same view
// change by hand on the same store. The second steps one store with the editor attached and a twin
// without it. Dispatched actions wait for a store step, so each measurement either includes a step
// or is followed by one.
QCoreApplication& editor_bench_application()
{
    // QCoreApplication keeps references to argc and argv, so both must live as long as the
    // application; locals would dangle after the first call.
    static int argc = 1;
    static char name[] = "bench_qml_editor";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app{ argc, argv };
    return app;
}

using editor_bench_store = bench::composer_bench_store;

void editor_offset_write(benchmark::State& st)
{
    editor_bench_application();
    editor_bench_store doc{ bench::large_arrangement(8, 8, 4) };
    auto editor = doc.make_editor();
    // Looked up once here, so the search by name stays out of the timed write.
    auto const property =
      editor->metaObject()->property(editor->metaObject()->indexOfProperty("offsetX"));
    double x = 0.0;
    auto const write = [&] {
        // Flips on each call (0 to 10, then 20, 10, 20), so no write repeats the value before it
        // and could be dropped as no change.
        x = x == 10.0 ? 20.0 : 10.0;
        property.write(editor.get(), x);
        return editor->offsetX();
    };
    // A copy of the whole view: bare() changes its offset_x and sends it whole, so the other
    // fields keep the values the store held here.
    auto view = model::visible_editor(doc.store.get()).view;
    auto const context = doc.store.get_context();
    auto const bare = [&] {
        view.offset_x = view.offset_x == 10.0 ? 20.0 : 10.0;
        context.dispatch(model::update_view_action{ view });
        return view.offset_x;
    };
    for (auto _ : st) {
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(write());
        doc.step();
    }
    auto const written = bench::fastest_seconds(write, 200);
    doc.step();
    auto const dispatched = bench::fastest_seconds(bare, 200);
    doc.step();
    // By now view holds the offset of the last bare dispatch, so this compares the store after its
    // step with the last value sent; a mismatch marks the run as an error.
    if (model::visible_editor(doc.store.get()).view.offset_x != view.offset_x)
        st.SkipWithError("the store did not take the writes");
    st.counters["write_ratio"] = written / dispatched;
    st.counters["write_us"] = written * 1e6;
    st.counters["dispatch_us"] = dispatched * 1e6;
}
BENCHMARK(editor_offset_write)->Apply(bench::fastest_of_five);

void editor_commit_after_selection_change(benchmark::State& st)
{
    editor_bench_application();
    auto const a = bench::large_arrangement(1000, 64, 1);
    editor_bench_store attached{ a };
    editor_bench_store bare{ a };
    auto editor = attached.make_editor();
    std::vector<std::unique_ptr<qml::ConstBoolValue>> active;
    for (auto const& id : a.track_order)
        active.emplace_back(editor->playback()->active(QString::fromStdString(id.to_string())));
    if (model::visible_editor(attached.store.get()).timeline.items.size() != 1000)
        st.SkipWithError("not a 1,000-item timeline");

    // Both lambdas flip this one variable, so each must be timed as a block of its own. Called in
    // turn, with_objects would pick 501 and without 500 each time, and neither store would see a
    // change after its first call.
    std::uint64_t item = 500;
    auto const with_objects = [&] {
        item = item == 500 ? 501 : 500;
        attached.store.dispatch(model::select_timeline_item_action{ item });
        attached.step();
        return editor->selection()->timeStartS();
    };
    auto const without = [&] {
        item = item == 500 ? 501 : 500;
        bare.store.dispatch(model::select_timeline_item_action{ item });
        bare.step();
        auto const& app = bare.store.get();
        auto const e = model::visible_editor(app);
        auto const arr = model::visible_arrangement(app);
        auto const range = model::time_range(e.timeline.items, e.selection);
        auto const tracks = model::track_selection(e.selection);
        auto const sections = qml::get_section_ids_from_timeline_items(e.selection, e.timeline);
        auto const track_range = model::track_selection_range(arr.track_order, e.selection);
        auto const render = model::can_render_selection(e.timeline.items, e.selection);
        auto const bpm = model::selection_bpm(arr, e.timeline, e.selection);
        auto const sig = model::selection_signature(arr, e.timeline, e.selection);
        // The sum has no meaning of its own; it draws on each of the seven queries so that the
        // compiler cannot discard one.
        return range.first + static_cast<double>(tracks.size() + sections.size()) +
               static_cast<double>(track_range.first) + (render ? 1.0 : 0.0) + bpm.value +
               sig.value.beat_unit;
    };
    for (auto _ : st)
        benchmark::DoNotOptimize(with_objects());
    auto const objects = bench::fastest_seconds(with_objects, 20);
    auto const direct = bench::fastest_seconds(without, 20);
    st.counters["commit_ratio"] = objects / direct;
    st.counters["objects_us"] = objects * 1e6;
    st.counters["direct_us"] = direct * 1e6;
}
BENCHMARK(editor_commit_after_selection_change)->Apply(bench::fastest_of_five);

} // namespace
