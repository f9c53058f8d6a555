// What the built application's window costs while it plays the large
// document (64 tracks, 32 sections, 4,096 regions over four audio files),
// against the same window idle in the same run. The window is on an Xvfb
// display (60 Hz) with a home of its own, and plays through a JACK server
// of this benchmark on the dummy driver (48 kHz, 256 frames). A library
// preloaded into it clicks Play 10 s after start-up settled
// (bench/programs/window_driver.cpp, "play").
//   fps (goal at most 60): frames the window presented a second over 20 s
//       of playing, from 5 s after the click; idle_fps over 9 s of the 10 s
//       before the click.
//   window_cpu_pct (goal at most 10): processor time of the window's thread
//       (the GUI thread, which also renders) over the same 20 s, as a share
//       of one core; idle_window_cpu_pct over the 9 s idle.
//   cpu_pct: the same of the whole process, its audio threads mixing the
//       64 tracks included; idle_cpu_pct over the 9 s idle.
// The machine's load is shared by every figure: read them beside each other.
#include "bench/support/file_scope.hpp"
#include "bench/support/large_document.hpp"
#include "bench/support/window_program.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace ZAN_BENCH_FILE {

using namespace std::chrono_literals;
using zan::bench::window_program;

// Frames presented and processor seconds of a program at a moment.
struct sample
{
    long frames;
    double cpu_seconds;
    double window_cpu_seconds;
    zan::bench::window_clock::time_point at;
};

sample take(window_program const& p)
{
    return { p.frames(), p.cpu_seconds(), p.window_cpu_seconds(), zan::bench::window_clock::now() };
}

void playing_window(benchmark::State& state)
{
    zan::test::jack_server jack{ 48000, 256 };
    if (!jack.ready()) {
        state.SkipWithError(("the JACK server did not start: " + jack.problem()).c_str());
        return;
    }
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    QTemporaryDir documents;
    QStringList const arguments{ QString::fromStdString(
      zan::bench::write_large_document(documents.path().toStdString())) };
    for (auto _ : state) {
        window_program app{
            display->name(), QStringLiteral(ZAN_LAUNCHER), arguments, QStringLiteral("play")
        };
        auto const reported = [&](char const* name) { return app.report().count(name) > 0; };
        if (!zan::bench::wait_for_programs(
              { &app }, [&] { return reported("idle_from_ns"); }, 300s)) {
            state.SkipWithError(
              zan::bench::program_trouble("the window did not settle", app).c_str());
            return;
        }
        auto const idle_from = take(app);
        // Up to shortly before the click, which draws.
        zan::bench::wait_for_programs(
          { &app }, [] { return false; }, 9s);
        auto const idle_to = take(app);
        if (!zan::bench::wait_for_programs(
              { &app }, [&] { return reported("playing_ns") || reported("done"); }, 120s) ||
            !reported("playing_ns")) {
            state.SkipWithError(
              zan::bench::program_trouble("the window did not play", app).c_str());
            return;
        }
        zan::bench::wait_for_programs(
          { &app }, [] { return false; }, 5s);
        auto const playing_from = take(app);
        zan::bench::wait_for_programs(
          { &app }, [] { return false; }, 20s);
        auto const playing_to = take(app);
        auto const rates = [](sample const& from,
                              sample const& to,
                              std::string const& prefix,
                              benchmark::State& st) {
            auto const span = zan::bench::seconds_between(from.at, to.at);
            st.counters[prefix + "fps"] = static_cast<double>(to.frames - from.frames) / span;
            st.counters[prefix + "cpu_pct"] = 100.0 * (to.cpu_seconds - from.cpu_seconds) / span;
            st.counters[prefix + "window_cpu_pct"] =
              100.0 * (to.window_cpu_seconds - from.window_cpu_seconds) / span;
        };
        rates(playing_from, playing_to, "", state);
        rates(idle_from, idle_to, "idle_", state);
        state.counters["load"] = zan::bench::machine_load();
    }
}

void BM_playing_window_large_document(benchmark::State& state)
{
    playing_window(state);
}

BENCHMARK(BM_playing_window_large_document)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
