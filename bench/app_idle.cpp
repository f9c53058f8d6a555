// What the built application costs while nothing happens: its window open,
// no playback, no pointer, no work. It runs beside a bare Qt Quick window
// with a few controls, started through the same Qt in the same run, both on
// one Xvfb display with homes of their own and no audio server.
//   cpu_pct (goal at most 1): processor time of the whole process over 30 s
//       after start-up settled (15 s), as a share of one core; bare_cpu_pct the
//       bare window's over the same 30 s.
//   frames (goal 0): frames the window presented in those 30 s (its buffer
//       swaps, counted by a preloaded library); bare_frames the bare
//       window's.
// One run with an empty document, one with the large document (64 tracks,
// 32 sections, 4,096 regions over four audio files).
#include "bench/support/file_scope.hpp"
#include "bench/support/large_document.hpp"
#include "bench/support/window_program.hpp"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace ZAN_BENCH_FILE {

using namespace std::chrono_literals;
using zan::bench::window_program;

void idle_window(benchmark::State& state, bool large)
{
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    QTemporaryDir documents;
    QStringList arguments;
    if (large)
        arguments << QString::fromStdString(
          zan::bench::write_large_document(documents.path().toStdString()));
    for (auto _ : state) {
        window_program app{ display->name(), QStringLiteral(ZAN_LAUNCHER), arguments };
        window_program bare{ display->name(), QStringLiteral(ZAN_BARE_WINDOW), {} };
        auto const started = zan::bench::wait_for_programs(
          { &app, &bare },
          [&] {
              return app.frames() > 0 && bare.frames() > 0 &&
                     (!large || app.said(zan::bench::fully_loaded_text));
          },
          180s);
        if (!started) {
            auto const why = "the windows did not start (frames " + std::to_string(app.frames()) +
                             " and " + std::to_string(bare.frames()) + ", running " +
                             std::to_string(app.running()) + " and " +
                             std::to_string(bare.running()) + "): " + app.output();
            state.SkipWithError(why.c_str());
            return;
        }
        // What start-up set off ends: settings, sessions, the first frames,
        // and the notice that no audio device opened, which hides itself
        // 12 s after it shows (Notice.qml).
        zan::bench::wait_for_programs(
          { &app, &bare }, [] { return false; }, 15s);
        auto const app_frames = app.frames();
        auto const bare_frames = bare.frames();
        auto const app_seconds = app.cpu_seconds();
        auto const bare_seconds = bare.cpu_seconds();
        auto const from = zan::bench::window_clock::now();
        zan::bench::wait_for_programs(
          { &app, &bare }, [] { return false; }, 30s);
        auto const span = zan::bench::seconds_between(from, zan::bench::window_clock::now());
        state.counters["cpu_pct"] = 100.0 * (app.cpu_seconds() - app_seconds) / span;
        state.counters["bare_cpu_pct"] = 100.0 * (bare.cpu_seconds() - bare_seconds) / span;
        state.counters["frames"] = static_cast<double>(app.frames() - app_frames);
        state.counters["bare_frames"] = static_cast<double>(bare.frames() - bare_frames);
        state.counters["load"] = zan::bench::machine_load();
    }
}

void BM_idle_window_empty_document(benchmark::State& state)
{
    idle_window(state, false);
}
void BM_idle_window_large_document(benchmark::State& state)
{
    idle_window(state, true);
}

BENCHMARK(BM_idle_window_empty_document)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_idle_window_large_document)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
