// How fast the built application's window answers a person working on the
// large document (64 tracks, 32 sections, 4,096 regions over four audio
// files), beside a bare Qt Quick window with a few controls started through
// the same Qt in the same run, one after the other on one Xvfb display, each
// with a home of its own and no audio server. A library preloaded into both
// works the window from inside once start-up settled
// (bench/programs/window_driver.cpp).
//   Scrolling and zooming: the wheel turned over the lanes, sideways
//       (shift), up and down, or zooming (control), once per frame presented,
//       ten notches each way, until 300 frames showed the view moving;
//       frame_median_ms (goal at most 16.7), frame_p95_ms and frame_max_ms
//       (goal at most 33.3) between frames. bare_frame_* the same for the
//       bare window's list.
//   Edits: a region selected by a click, then 100 undos each of a toggle of
//       its mute made just before, then its mute toggled 500 times; undo_*
//       and edit_* (goals: median at most 16, p95 at most 33 ms) from each
//       call to the first frame presented after it (the window draws
//       nothing else meanwhile). bare_edit_* and bare_undo_* a check box
//       turned in the bare window. kb_per_edit the growth of resident memory
//       over the 500 edits, per edit. frames_after_edits (goal 0) the frames
//       presented over the 5 s after the edits settled, with nothing
//       changing.
#include "bench/support/file_scope.hpp"
#include "bench/support/large_document.hpp"
#include "bench/support/window_program.hpp"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace ZAN_BENCH_FILE {

// The application on the large document and the bare window, each driven
// as its drive says; the figures named in `figures` go out under their own
// names and, for the bare window, with "bare_" before them.
void app_frames(benchmark::State& state,
                QString const& app_drive,
                QString const& bare_drive,
                std::initializer_list<char const*> figures)
{
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    QTemporaryDir documents;
    QStringList const arguments{ QString::fromStdString(
      zan::bench::write_large_document(documents.path().toStdString())) };
    for (auto _ : state) {
        std::string why;
        auto const bare =
          zan::bench::driven(display->name(), QStringLiteral(ZAN_BARE_WINDOW), {}, bare_drive, why);
        auto const app =
          bare ? zan::bench::driven(
                   display->name(), QStringLiteral(ZAN_LAUNCHER), arguments, app_drive, why)
               : std::nullopt;
        if (!app) {
            state.SkipWithError(why.c_str());
            return;
        }
        for (auto const* name : figures) {
            state.counters[name] = app->count(name) ? app->at(name) : -1.0;
            state.counters[std::string{ "bare_" } + name] =
              bare->count(name) ? bare->at(name) : -1.0;
        }
        if (app->count("edits"))
            state.counters["kb_per_edit"] =
              (app->at("resident_after_edits") - app->at("resident_before_edits")) / 1024.0 /
              app->at("edits");
        state.counters["load"] = zan::bench::machine_load();
    }
}

constexpr std::initializer_list<char const*> frame_times{ "frame_median_ms",
                                                          "frame_p95_ms",
                                                          "frame_max_ms" };

BENCHMARK_CAPTURE(app_frames,
                  scroll_sideways,
                  QStringLiteral("wheel timelineLanes shift"),
                  QStringLiteral("wheel rows none"),
                  frame_times)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(app_frames,
                  scroll_down,
                  QStringLiteral("wheel timelineLanes none"),
                  QStringLiteral("wheel rows none"),
                  frame_times)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(app_frames,
                  zoom,
                  QStringLiteral("wheel timelineLanes control"),
                  QStringLiteral("wheel rows none"),
                  frame_times)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(app_frames,
                  edit_and_undo,
                  QStringLiteral("edit"),
                  QStringLiteral("edit"),
                  { "edit_median_ms",
                    "edit_p95_ms",
                    "edit_max_ms",
                    "undo_median_ms",
                    "undo_p95_ms",
                    "undo_max_ms",
                    "frames_after_edits" })
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();

} // namespace
