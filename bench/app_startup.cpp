// How soon the built application shows its window, read from the screen as a
// person sees it, and how much memory it holds 10 s after its start, beside a
// bare Qt Quick window (a button, a slider, a text field and a list of 200
// rows) started the same way in the same run, one after the other on one
// Xvfb display, each with a home of its own and no audio server.
// The screen is read from outside the programs: a picture of the whole
// screen (taken through shared memory) every 10 ms from the start. A
// program's first frame is the first picture that differs from the screen
// before its start; its window drawn whole the last change before the
// screen stayed still for 2 s.
//   first_frame_s (goal at most 1.5x bare_first_frame_s): from the start of
//       the process to its first frame on the screen; first_frame_ratio the
//       two's ratio. The bare window draws as Qt Quick does by default (here
//       OpenGL on the processor); like_app_first_frame_s and
//       like_app_first_frame_ratio are its figures when it chooses how to
//       draw as the application does (on a machine without a graphics
//       device: Qt Quick's software adaptation, no OpenGL driver loaded).
//   first_swap_s, bare_first_swap_s, like_app_first_swap_s: the first
//       frame as each program presents it (its first buffer swap or flush),
//       beside what the screen shows.
//   whole_s (large document; goal at most whole_goal_s, 2x
//       bare_first_frame_s plus parse_decode_s): from the start to the window
//       drawn whole with the document; parse_decode_s the document's own
//       parse and the decoding of its audio files here, one after the other.
//   resident_mb (empty document: goal at most 1.5x bare_resident_mb; large
//       document: beside resident_goal_mb, which adds the decoded audio,
//       audio_mb): resident memory 10 s after the start; like_app_resident_mb
//       the bare window's drawing as the application does.
// One run with an empty document, one with the large document (64 tracks,
// 32 sections, 4,096 regions over four audio files). A start on a shared
// machine varies by a third: each figure is the median of three rounds,
// each round starting the three programs one after the other.
#include "bench/support/file_scope.hpp"
#include "bench/support/large_document.hpp"
#include "bench/support/screen_pictures.hpp"
#include "bench/support/window_program.hpp"
#include "model/app/audio_cache_service.hpp"
#include "model/document/document_io.hpp"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace std::chrono_literals;
using zan::bench::window_clock;
using zan::bench::window_program;

constexpr double startup_mb = 1024.0 * 1024.0;
constexpr auto picture_interval = 10ms;
constexpr auto still_for = 2s;
constexpr auto memory_after = 10s;

struct startup_figures
{
    double first_frame_s = 0;
    // Its first buffer swap or flush, as the program itself counts it.
    double first_swap_s = 0;
    double whole_s = 0;
    double resident_bytes = 0;
};

// Starts the program alone on the display and reads its start from the
// screen; nothing when it did not show its window (the reason is in `why`).
// With `whole`, the pictures go on until the screen stayed still.
std::optional<startup_figures> startup_of(zan::bench::screen_pictures& screen,
                                          QString const& display,
                                          QString const& program,
                                          QStringList const& arguments,
                                          bool whole,
                                          std::string& why)
{
    std::vector<std::uint32_t> before, picture, last;
    // The window of the program before may still be leaving the screen: the
    // screen before is one that stays the same for 100 ms.
    for (int tries = 0; before.empty() || picture != before; ++tries) {
        if (tries == 50 || !screen.take(before)) {
            why = "the screen did not settle before the start";
            return std::nullopt;
        }
        std::this_thread::sleep_for(100ms);
        screen.take(picture);
    }
    window_program p{ display, program, arguments };
    std::optional<window_clock::time_point> first, changed;
    std::optional<double> resident;
    for (;;) {
        auto const at = window_clock::now();
        p.read();
        if (!p.running()) {
            why = zan::bench::program_trouble("the window ended", p);
            return std::nullopt;
        }
        if (at - p.started() > 300s) {
            why = zan::bench::program_trouble("the window did not show", p);
            return std::nullopt;
        }
        if (!resident && at - p.started() >= memory_after)
            resident = p.resident_bytes();
        auto const looking = !first || (whole && at - *changed < still_for);
        if (looking) {
            if (!screen.take(picture)) {
                why = "the screen could not be read";
                return std::nullopt;
            }
            if (picture != (first ? last : before)) {
                if (!first)
                    first = at;
                changed = at;
                last.swap(picture);
            }
        } else if (resident) {
            break;
        }
        std::this_thread::sleep_until(at + (looking ? picture_interval : 100ms));
    }
    startup_figures f;
    f.first_frame_s = p.seconds_at(*first);
    f.first_swap_s = p.first_frame_seconds();
    f.whole_s = p.seconds_at(*changed);
    f.resident_bytes = *resident;
    return f;
}

double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The document's parse and its audio decoded, as the composer's load does
// them, in seconds; `audio_bytes` gets the decoded samples' size.
double parse_and_decode_seconds(std::string const& path, double& audio_bytes)
{
    auto const from = window_clock::now();
    auto const document = zan::model::load_document(path, zan::model::document_location_none{});
    audio_bytes = 0;
    for (auto const& [id, file] : document.arrangement.audio_files)
        if (auto const decoded = zan::model::load_local_audio(file))
            audio_bytes +=
              static_cast<double>(sizeof(float)) *
              static_cast<double>(decoded->left.samples.size() + decoded->right.samples.size());
    return zan::bench::seconds_between(from, window_clock::now());
}

void app_startup(benchmark::State& state, bool large)
{
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    zan::bench::screen_pictures screen{ display->name().toStdString() };
    if (!screen.ready()) {
        state.SkipWithError(screen.problem().c_str());
        return;
    }
    QTemporaryDir documents;
    QStringList arguments;
    std::string document;
    if (large) {
        document = zan::bench::write_large_document(documents.path().toStdString());
        arguments << QString::fromStdString(document);
    }
    constexpr int rounds = 3;
    for (auto _ : state) {
        std::vector<startup_figures> bare, like_app, app;
        double baseline = 0;
        double audio_bytes = 0;
        for (int round = 0; round < rounds; ++round) {
            std::string why;
            auto const start = [&](QString const& program, QStringList const& args, bool whole) {
                return why.empty() ? startup_of(screen, display->name(), program, args, whole, why)
                                   : std::nullopt;
            };
            auto b = start(QStringLiteral(ZAN_BARE_WINDOW), {}, false);
            auto l = start(
              QStringLiteral(ZAN_BARE_WINDOW), { QStringLiteral("--like-the-application") }, false);
            auto a = start(QStringLiteral(ZAN_LAUNCHER), arguments, large);
            if (!b || !l || !a) {
                state.SkipWithError(why.c_str());
                return;
            }
            bare.push_back(*b);
            like_app.push_back(*l);
            app.push_back(*a);
            // Once: repeated in one process, the parse finds its memory warm.
            if (large && round == 0)
                baseline = parse_and_decode_seconds(document, audio_bytes);
        }
        auto const median = [](std::vector<startup_figures> const& runs,
                               double startup_figures::*figure) {
            std::vector<double> values;
            for (auto const& run : runs)
                values.push_back(run.*figure);
            return median_of(values);
        };
        auto const first_frame = median(app, &startup_figures::first_frame_s);
        auto const bare_first_frame = median(bare, &startup_figures::first_frame_s);
        auto const like_app_first_frame = median(like_app, &startup_figures::first_frame_s);
        auto const bare_resident = median(bare, &startup_figures::resident_bytes);
        state.counters["first_frame_s"] = first_frame;
        state.counters["bare_first_frame_s"] = bare_first_frame;
        state.counters["first_frame_ratio"] = first_frame / bare_first_frame;
        state.counters["like_app_first_frame_s"] = like_app_first_frame;
        state.counters["like_app_first_frame_ratio"] = first_frame / like_app_first_frame;
        state.counters["first_swap_s"] = median(app, &startup_figures::first_swap_s);
        state.counters["bare_first_swap_s"] = median(bare, &startup_figures::first_swap_s);
        state.counters["like_app_first_swap_s"] = median(like_app, &startup_figures::first_swap_s);
        if (large) {
            state.counters["whole_s"] = median(app, &startup_figures::whole_s);
            state.counters["parse_decode_s"] = baseline;
            state.counters["whole_goal_s"] = 2.0 * bare_first_frame + baseline;
        }
        state.counters["resident_mb"] = median(app, &startup_figures::resident_bytes) / startup_mb;
        state.counters["bare_resident_mb"] = bare_resident / startup_mb;
        state.counters["like_app_resident_mb"] =
          median(like_app, &startup_figures::resident_bytes) / startup_mb;
        if (large) {
            state.counters["audio_mb"] = audio_bytes / startup_mb;
            state.counters["resident_goal_mb"] = (1.5 * bare_resident + audio_bytes) / startup_mb;
        }
        state.counters["load"] = zan::bench::machine_load();
    }
}

BENCHMARK_CAPTURE(app_startup, empty_document, false)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(app_startup, large_document, true)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();

} // namespace
