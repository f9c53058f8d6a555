// How soon the built application shows its window and how much memory it
// holds then, beside a bare Qt Quick window with a few controls started
// through the same Qt in the same run, one after the other on one Xvfb
// display, each with a home of its own and no audio server.
//   first_frame_s (goal at most 1.5x bare_first_frame_s): from the start of
//       the process to its first frame presented; first_frame_ratio the two's
//       ratio. The bare window draws as Qt Quick does by default;
//       bare_like_app_first_frame_s and bare_like_app_resident_mb are its
//       figures when it chooses how to draw as the application does (on a
//       machine without a graphics device: no OpenGL driver loaded).
//   full_frame_s (large document; goal at most 2x parse_decode_s): from the
//       start to the first frame presented once the document and its audio
//       are in; parse_decode_s the document's own parse and the decoding of
//       its audio files here, one after the other; full_frame_ratio.
//   resident_mb (goal at most resident_goal_mb): resident memory once
//       start-up settled (5 s after its first or full frame);
//       resident_goal_mb is 1.5x the bare window's (bare_resident_mb) plus
//       the document's decoded audio (audio_mb).
// One run with an empty document, one with the large document (64 tracks,
// 32 sections, 4,096 regions over four audio files). A start on a shared
// machine varies by a third: each figure is the median of three rounds,
// each round starting the three programs one after the other.
#include "bench/support/file_scope.hpp"
#include "bench/support/large_document.hpp"
#include "bench/support/window_program.hpp"
#include "model/app/audio_cache_service.hpp"
#include "model/document/document_io.hpp"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace std::chrono_literals;
using zan::bench::window_program;

constexpr double startup_mb = 1024.0 * 1024.0;

struct startup_figures
{
    double first_frame_s = 0;
    double full_frame_s = 0;
    double resident_bytes = 0;
};

// Starts the program alone on the display and reads its start; nothing when
// it did not show its window (the reason is in `why`).
std::optional<startup_figures> startup_of(QString const& display,
                                          QString const& program,
                                          QStringList const& arguments,
                                          std::string& why)
{
    window_program p{ display, program, arguments, QStringLiteral("start") };
    if (!zan::bench::wait_for_programs({ &p }, [&] { return p.frames() > 0 && p.report().count("done") > 0; }, 300s)) {
        why = zan::bench::program_trouble("the window did not start", p);
        return std::nullopt;
    }
    startup_figures f;
    f.first_frame_s = p.first_frame_seconds();
    auto const report = p.report();
    if (auto const full = report.find("full_frame_ns"); full != report.end())
        f.full_frame_s = p.seconds_to(full->second);
    zan::bench::wait_for_programs({ &p }, [] { return false; }, 5s);
    f.resident_bytes = p.resident_bytes();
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
    auto const from = zan::bench::window_clock::now();
    auto const document = zan::model::load_document(path, zan::model::document_location_none{});
    audio_bytes = 0;
    for (auto const& [id, file] : document.arrangement.audio_files)
        if (auto const decoded = zan::model::load_local_audio(file))
            audio_bytes += static_cast<double>(sizeof(float)) *
                           static_cast<double>(decoded->left.samples.size() + decoded->right.samples.size());
    return zan::bench::seconds_between(from, zan::bench::window_clock::now());
}

void app_startup(benchmark::State& state, bool large)
{
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    QTemporaryDir documents;
    QStringList arguments;
    std::string document;
    if (large) {
        document = zan::bench::write_large_document(documents.path().toStdString());
        arguments << QString::fromStdString(document);
    }
    constexpr int rounds = 3;
    for (auto _ : state) {
        std::vector<startup_figures> bare, bare_like_app, app;
        double baseline = 0;
        double audio_bytes = 0;
        for (int round = 0; round < rounds; ++round) {
            std::string why;
            auto b = startup_of(display->name(), QStringLiteral(ZAN_BARE_WINDOW), {}, why);
            auto l = b ? startup_of(display->name(),
                                    QStringLiteral(ZAN_BARE_WINDOW),
                                    { QStringLiteral("--like-the-application") },
                                    why)
                       : std::nullopt;
            auto a = l ? startup_of(display->name(), QStringLiteral(ZAN_LAUNCHER), arguments, why)
                       : std::nullopt;
            if (!a || (large && !(a->full_frame_s > 0))) {
                state.SkipWithError(why.empty() ? "no full frame came" : why.c_str());
                return;
            }
            bare.push_back(*b);
            bare_like_app.push_back(*l);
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
        auto const bare_resident = median(bare, &startup_figures::resident_bytes);
        state.counters["first_frame_s"] = first_frame;
        state.counters["bare_first_frame_s"] = bare_first_frame;
        state.counters["bare_like_app_first_frame_s"] =
          median(bare_like_app, &startup_figures::first_frame_s);
        state.counters["first_frame_ratio"] = first_frame / bare_first_frame;
        if (large) {
            auto const full_frame = median(app, &startup_figures::full_frame_s);
            state.counters["full_frame_s"] = full_frame;
            state.counters["parse_decode_s"] = baseline;
            state.counters["full_frame_ratio"] = full_frame / baseline;
        }
        state.counters["resident_mb"] = median(app, &startup_figures::resident_bytes) / startup_mb;
        state.counters["bare_resident_mb"] = bare_resident / startup_mb;
        state.counters["bare_like_app_resident_mb"] =
          median(bare_like_app, &startup_figures::resident_bytes) / startup_mb;
        state.counters["audio_mb"] = audio_bytes / startup_mb;
        state.counters["resident_goal_mb"] = (1.5 * bare_resident + audio_bytes) / startup_mb;
        state.counters["load"] = zan::bench::machine_load();
    }
}

BENCHMARK_CAPTURE(app_startup, empty_document, false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(app_startup, large_document, true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
