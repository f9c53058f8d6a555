// What the interface's windows cost per frame while 64 tracks play.
//   frame_ratio (goal at most 1.5): one step of the engine and the store
//       during playback followed by a full software frame of a window with
//       the transport, master controls, editor bar, a row per track and the
//       timeline list (polish, sync, render through grabWindow), against
//       the same frame of the same window stopped with nothing changed,
//       measured in the same run.
#include "audio/engine.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/large_arrangement.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/app/composer_app.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/editor_object.hpp"
#include "qml/history_object.hpp"
#include "tests/support/test_backend.hpp"
#include "util/thread_pool_workers.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtPlugin>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

// Runs two copies of the same interface side by side, one playing and one stopped, and compares
// the cost of their frames. Each interface_rig owns its test backend, audio engine, store, QML
// objects and window. Data flows from the store through mapped readers into the arrangement,
// editor and history objects, which the QML tree gets as required properties. A playing frame is
// step(), which moves engine and store on by one block, followed by frame(), which draws the
// result; a stopped one is frame() alone.
Q_IMPORT_PLUGIN(Plugin)

namespace ZAN_BENCH_FILE {

using namespace zan;

QGuiApplication& interface_bench_application()
{
    static int argc = 1;
    static char name[] = "bench_qml_interface";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* app = [] {
        // A platform chosen in the environment is kept; the software backend and the Fusion style
        // are forced. Qt picks these up as the application and Qt Quick start, so they are set
        // before the constructor runs.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
        return new QGuiApplication{ argc, argv };
    }();
    return *app;
}

audio::settings interface_bench_settings()
{
    auto s = audio::settings{};
    s.sample_rate = 48000;
    // Matches the 256 samples that step() asks of the backend, so one step plays one block, about
    // 5.3 ms at 48 kHz.
    s.buffer_size = 256;
    return s;
}

// The composer's store over a document of 64 tracks, the objects the
// window reads, and the window.
struct interface_rig
{
    interface_rig()
    {
        model::document_t d;
        d.arrangement = a;
        d.editor = model::reset_editor(model::editor{}, a);
        // Loaded and stepped before the readers and objects are made, so that they start from the
        // 64-track document and not from an empty app.
        store.dispatch(model::history_action{
          model::record_action{ model::loaded_action{ "bench.zan", d }, model::history_time{} } });
        store.step();
        auto editor_reader =
          store.map([](model::composer_app const& app) { return model::visible_editor(app); });
        auto arrangement_reader =
          store.map([](model::composer_app const& app) { return model::visible_arrangement(app); });
        arrangement = std::make_unique<qml::Arrangement>(
          eng,
          peaks,
          qml::Arrangement::context_t{ store.get_context() },
          arrangement_reader,
          store.map([](model::composer_app const& app) { return app.audio_cache; }),
          editor_reader[&model::editor::timeline],
          editor_reader[&model::editor::player],
          editor_reader[&model::editor::selection],
          store.map([](model::composer_app const& app) { return app.settings.recording; }),
          flux::make_constant(std::string{ "bench.zan" }));
        editor = std::make_unique<qml::Editor>(
          qml::Editor::context_t{ store.get_context() },
          editor_reader,
          arrangement_reader,
          store.map([](model::composer_app const& app) { return app.status; }),
          store.map([](model::composer_app const& app) { return app.settings.ui.zoom; }));
        history = std::make_unique<qml::History>(
          model::history_context{ store.get_context() },
          store.map([](model::composer_app const& app) { return app.history; }),
          [] { return 7u; });

        qml_engine.addImportPath(QStringLiteral(ZAN_QML_IMPORT_DIR));
        qml_engine.addImportPath(QStringLiteral(ZAN_INTERFACE_DIR));
        QQmlComponent component{ &qml_engine };
        component.setData(R"(
            import QtQuick
            import QtQuick.Layouts
            import Zan.Ui
            import Zan.Timeline
            Item {
                id: root
                width: 1280
                height: 800
                required property var arrangement
                required property var editor
                required property var history
                ColumnLayout {
                    anchors.fill: parent
                    TransportBar { player: root.arrangement.player; editor: root.editor }
                    MasterControls { arrangement: root.arrangement }
                    EditorBar { Layout.fillWidth: true; editor: root.editor }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        TimelineViews {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            arrangement: root.arrangement
                            editor: root.editor
                            history: root.history
                            dropDelegate: null
                        }
                        TimelineList {
                            Layout.preferredWidth: 300
                            Layout.fillHeight: true
                            arrangement: root.arrangement
                        }
                    }
                }
            }
        )",
                          QUrl{ QStringLiteral("file:///bench.qml") });
        // The root item declares these three as required properties, so they must be passed at
        // creation; set afterwards, they would come too late and no item would be made.
        content.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
          { { "arrangement", QVariant::fromValue<QObject*>(arrangement.get()) },
            { "editor", QVariant::fromValue<QObject*>(editor.get()) },
            { "history", QVariant::fromValue<QObject*>(history.get()) } })));
        if (!content) {
            std::fprintf(stderr, "%s\n", component.errorString().toLocal8Bit().constData());
            std::abort();
        }
        window.resize(1280, 800);
        // Sets the visual parent only. The item still belongs to the content pointer, which
        // deletes it.
        content->setParentItem(window.contentItem());
        window.show();
        eng.start();
        // Draws once here, so that the cost of the first frame stays out of the timings.
        frame();
    }

    // The item tree goes first, while the engine still runs and the objects its bindings read are
    // alive. As the last member, content would be destroyed first anyway, but only after this body
    // and so after eng.stop().
    ~interface_rig()
    {
        content.reset();
        eng.stop();
    }

    void play()
    {
        // The request takes effect through commits and store steps, not at once, so eight steps
        // follow: 2,048 samples, about 43 ms. interface_frame then checks playing() before it
        // measures.
        arrangement->player()->play(false);
        for (int k = 0; k < 8; ++k)
            step();
    }

    // What a frame of the root does before drawing: the engine commits, the
    // store reduces and commits, one block plays.
    void step()
    {
        eng.commit();
        loop.run();
        store.step();
        // A second commit, after the store step, so that what the step changed reaches the engine
        // before the block plays.
        eng.commit();
        backend.run(256);
    }

    void frame()
    {
        // Delivers pending events first, so that the grab draws their effects. grabWindow renders
        // before it returns, which puts the whole frame inside the timed call.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.grabWindow());
    }

    bool playing() const { return arrangement->player()->playing(); }

    model::arrangement const a = bench::large_arrangement(10, 64, 4);
    flux::state<audio::settings, flux::automatic_tag> config{ interface_bench_settings() };
    test::test_backend backend;
    // Takes the backend and the settings, so both are declared above it and outlive it. The same
    // holds for the loop and the store below.
    audio::engine eng{ backend, config, audio::engine::log_error };
    flux::manual_event_loop loop;
    flux::store<model::composer_app_action, model::composer_app> store{
        model::composer_app{},
        [](model::composer_app app, model::composer_app_action action) {
            // Keeps the new app state and drops the other half of update's result, so nothing acts
            // on that half here.
            return model::update(std::move(app), std::move(action)).first;
        },
        loop
    };
    util::thread_pool_workers peak_workers{ 1 };
    qml::waveform_cache peaks{ peak_workers, loop };
    std::unique_ptr<qml::Arrangement> arrangement;
    std::unique_ptr<qml::Editor> editor;
    std::unique_ptr<qml::History> history;
    QQmlEngine qml_engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> content;
};

void interface_frame(benchmark::State& st)
{
    interface_bench_application();
    auto stopped = std::make_unique<interface_rig>();
    auto running = std::make_unique<interface_rig>();
    running->play();
    // Without this check, a transport that failed to start would give a ratio between two idle
    // windows that looks like a good result.
    if (!running->playing()) {
        st.SkipWithError("the transport did not start");
        return;
    }
    for (auto _ : st) {
        auto const start = std::chrono::steady_clock::now();
        running->step();
        running->frame();
        st.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The ratio comes from these measurements and not from the loop above, which gives the
    // reported iteration time. Both rigs stay alive throughout, so each side is timed with the
    // other window present. A playing frame of 12 ms against a stopped one of 9 ms gives 1.33.
    auto const [with, without] = bench::fastest_in_turns(
      [&] {
          return bench::fastest_seconds(
            [&] {
                running->step();
                running->frame();
                return 0;
            },
            10);
      },
      [&] {
          return bench::fastest_seconds(
            [&] {
                // No step here: the stopped rig's engine and store stay as they were, so this is
                // the cost of drawing an unchanged window.
                stopped->frame();
                return 0;
            },
            10);
      },
      5);
    st.counters["playing_ms"] = with * 1e3;
    st.counters["stopped_ms"] = without * 1e3;
    st.counters["frame_ratio"] = with / without;
}
BENCHMARK(interface_frame)->UseManualTime()->Iterations(50)->Apply(bench::fastest_of_five);

} // namespace
