// What the composer root adds to the store it steps once per frame.
//   empty_step_ratio (goal at most 1.2): ComposerApp::step() with nothing
//       queued, against the same store's step between two commits of the same
//       engine, called directly, measured in the same run.
#include "bench/support/fastest_of_five.hpp"
#include "qml/composer_app.hpp"
#include "tests/support/offscreen_platform.hpp"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace zan;

// The application object, and folders of this run for the root's settings,
// sessions and log; no sound server is asked for a device.
QGuiApplication& roots_bench_application()
{
    static auto const folder = [] {
        auto const base = std::filesystem::temp_directory_path() / "zan_bench_roots";
        std::filesystem::create_directories(base);
        ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
        ::setenv("JACK_DEFAULT_SERVER", "zan_bench_roots_absent", 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        return base;
    }();
    (void)folder;
    static int argc = 1;
    static char name[] = "bench_qml_roots";
    static char* argv[] = { name, nullptr };
    test::use_offscreen_platform();
    static QGuiApplication app{ argc, argv };
    return app;
}

void composer_empty_step(benchmark::State& st)
{
    roots_bench_application();
    qml::ComposerApp::set_command_line([] { return QStringList{ "zan" }; });
    auto root = std::make_unique<qml::ComposerApp>();
    if (!root->started()) {
        st.SkipWithError("the composer root did not start");
        return;
    }
    // Settle what start-up queued, so every measured step finds nothing.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        root->step();
    }
    auto& store = *root->store();
    auto& engine = *root->audio_engine();
    auto const bare = bench::fastest_seconds(
      [&] {
          engine.commit();
          store.step();
          engine.commit();
          return 0;
      },
      20000);
    bench::report_step(
      st,
      [&] {
          root->step();
          return 0;
      },
      bare);
    auto const step = bench::fastest_seconds(
      [&] {
          root->step();
          return 0;
      },
      20000);
    st.counters["empty_step_ratio"] = step / bare;
    st.counters["step_us"] = step * 1e6;
    st.counters["bare_step_us"] = bare * 1e6;
}
BENCHMARK(composer_empty_step)->Apply(bench::fastest_of_five);

} // namespace
