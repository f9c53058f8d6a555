// What a long section name costs the timeline header: a 64 MB name beside a
// normal one, painted on the recording painter into an 800-pixel strip.
// name_ratio (goal at most 2): a repainted frame of the long name's document
// against the same frame of a document whose names are all short; a frame
// once measured all the long name many times, and gave no answer in a
// minute. first_frame_ms: the first frame of the long name, which measures
// what it shows of it.
#include "bench/support/composer_bench_store.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/paint/recording_painter.hpp"
#include "qml/timeline/timeline_header.hpp"
#include "qml/timeline/timeline_header_area.hpp"
#include "qml/timeline_object.hpp"

#include <QGuiApplication>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace ZAN_BENCH_FILE {

using namespace zan;

QGuiApplication& header_bench_application()
{
    static int argc = 1;
    static char name[] = "bench_qml_timeline_header";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app{ argc, argv };
    return app;
}

// Two sections of four beats at 120 bpm, one after the other: blocks of 100
// pixels at 50 pixels a second.
model::arrangement header_bench_arrangement(std::string first_name)
{
    model::arrangement a;
    a.bpm = 120.0;
    model::form f;
    f.id = model::form_id::generate(a.generator);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    auto const add = [&a](std::string name) {
        model::section s;
        s.id = model::section_id::generate(a.generator);
        s.name = std::move(name);
        s.duration = 4.0;
        a.sections = a.sections.insert(s);
        a.section_order = a.section_order.push_back(s.id);
        a.timeline = a.timeline.push_back(s.id);
    };
    add(std::move(first_name));
    add("verse");
    return a;
}

// The header over the composer's reducer without its effects, as the
// interface binds it.
struct header_bench_scene
{
    explicit header_bench_scene(model::arrangement a)
      : doc{ std::move(a) }
    {
        auto editor_state =
          doc.store.map([](model::composer_app const& app) { return model::visible_editor(app); });
        auto shown = doc.store.map(
          [](model::composer_app const& app) { return model::visible_arrangement(app); });
        editor = doc.make_editor();
        timeline =
          std::make_unique<qml::Timeline>(qml::Timeline::context_t{ doc.store.get_context() },
                                          editor_state[&model::editor::timeline],
                                          shown[&model::arrangement::sections],
                                          shown[&model::arrangement::timeline]);
        editor->setPixelsPerS(50.0);
        doc.step();
        // Made again over the stored zoom, the editor paints it at once
        // instead of gliding there.
        editor = doc.make_editor();
        area = std::make_unique<qml::TimelineHeaderArea>();
        area->setSize({ 800, 100 });
        area->setFontPath(
          QUrl::fromLocalFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        area->setBoldFontPath(QUrl::fromLocalFile(
          QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
        area->setGridPixelSize(10.0);
        area->setFontPixelSize(12.0);
        area->setTimeFontPixelSize(10.0);
        area->setModel(timeline.get());
        area->setEditor(editor.get());
        header = std::make_unique<qml::TimelineHeader>();
        header->setSize({ 800, 100 });
        header->setArea(area.get());
        doc.step();
    }
    ~header_bench_scene()
    {
        header.reset();
        area.reset();
        timeline.reset();
        editor.reset();
    }

    // One frame; the count of calls it painted.
    std::size_t frame()
    {
        painter.clear();
        painter.reset();
        header->paint(painter);
        return painter.calls().size();
    }

    bench::composer_bench_store doc;
    std::unique_ptr<qml::Editor> editor;
    std::unique_ptr<qml::Timeline> timeline;
    std::unique_ptr<qml::TimelineHeaderArea> area;
    std::unique_ptr<qml::TimelineHeader> header;
    paint::recording_painter painter;
};

void header_long_name_frame(benchmark::State& st)
{
    header_bench_application();
    header_bench_scene long_name{ header_bench_arrangement(std::string(64 << 20, 'w')) };
    header_bench_scene short_names{ header_bench_arrangement("intro") };

    auto const start = std::chrono::steady_clock::now();
    auto const painted = long_name.frame();
    std::chrono::duration<double> const first = std::chrono::steady_clock::now() - start;
    if (painted == 0 || short_names.frame() == 0)
        st.SkipWithError("the header painted nothing");

    for (auto _ : st)
        benchmark::DoNotOptimize(long_name.frame());
    auto const [with_long, with_short] = bench::fastest_in_turns(
      [&] { return bench::fastest_seconds([&] { return long_name.frame(); }, 50); },
      [&] { return bench::fastest_seconds([&] { return short_names.frame(); }, 50); },
      3);
    st.counters["name_ratio"] = with_long / with_short;
    st.counters["frame_us"] = with_long * 1e6;
    st.counters["first_frame_ms"] = first.count() * 1e3;
}
BENCHMARK(header_long_name_frame)->Apply(bench::fastest_of_five);

} // namespace ZAN_BENCH_FILE
