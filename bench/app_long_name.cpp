// What a name of 64 MB costs the built application's window: the large
// document (64 tracks, 32 sections, 4,096 regions over four audio files)
// with its first section so named, beside the same document with short
// names and beside a document of the same size in the ordinary way (more
// regions on every lane), each started alone on one Xvfb display with a home
// of its own and no audio server, and worked from inside
// (bench/programs/window_driver.cpp).
//   open: open_s from the start of the process to the first frame presented
//       with the document in; long_name_open_s beside same_size_open_s
//       (goal: no more) and plain_open_s; the two files' sizes in MB.
//   scroll: the lanes and the section headers above them scrolled sideways
//       once per frame until 300 frames showed the view moving, as in
//       bench_app_frames; frame_median_ms, frame_p95_ms and frame_max_ms
//       between frames with the long name and plain_frame_* with short ones
//       (goal for the header: within one frame, the same figures).
#include "bench/support/file_scope.hpp"
#include "bench/support/large_document.hpp"
#include "bench/support/window_program.hpp"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ZAN_BENCH_FILE {

constexpr std::size_t long_name_bytes = std::size_t{ 64 } << 20;
constexpr double mb = 1024.0 * 1024.0;

struct documents
{
    std::string plain;
    std::string long_name;
    std::string same_size;
};

// The three documents in `folder`: the one of ordinary names the size of the
// long name's, by as many regions per lane as make up the name's bytes.
documents write_documents(std::filesystem::path const& folder)
{
    documents d;
    d.plain = zan::bench::write_large_document(folder);
    d.long_name = zan::bench::write_large_document(
      folder, 2, std::string(long_name_bytes, 'n'), "long_name.zancomposer");
    auto const four = zan::bench::write_large_document(folder, 4, {}, "four.zancomposer");
    auto const size = [](std::string const& path) {
        return static_cast<double>(std::filesystem::file_size(path));
    };
    auto const per_region_per_lane = (size(four) - size(d.plain)) / 2.0;
    auto const regions_per_lane =
      2 + static_cast<int>(std::lround((size(d.long_name) - size(d.plain)) / per_region_per_lane));
    d.same_size =
      zan::bench::write_large_document(folder, regions_per_lane, {}, "same_size.zancomposer");
    return d;
}

std::optional<std::map<std::string, double>> run(QString const& display,
                                                 std::string const& document,
                                                 QString const& drive,
                                                 std::string& why)
{
    return zan::bench::driven(
      display, QStringLiteral(ZAN_LAUNCHER), { QString::fromStdString(document) }, drive, why);
}

void app_long_name_open(benchmark::State& state)
{
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    QTemporaryDir folder;
    auto const docs = write_documents(folder.path().toStdString());
    for (auto _ : state) {
        std::string why;
        std::map<std::string, double> open_s;
        for (auto const& [name, path] : { std::pair{ "plain_open_s", docs.plain },
                                          std::pair{ "long_name_open_s", docs.long_name },
                                          std::pair{ "same_size_open_s", docs.same_size } }) {
            auto const report = run(display->name(), path, QStringLiteral("start"), why);
            if (!report || !report->count("full_frame_s")) {
                state.SkipWithError(why.empty() ? "no frame with the document" : why.c_str());
                return;
            }
            state.counters[name] = report->at("full_frame_s");
        }
        state.counters["long_name_mb"] =
          static_cast<double>(std::filesystem::file_size(docs.long_name)) / mb;
        state.counters["same_size_mb"] =
          static_cast<double>(std::filesystem::file_size(docs.same_size)) / mb;
        state.counters["load"] = zan::bench::machine_load();
    }
}

void app_long_name_scroll(benchmark::State& state)
{
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    QTemporaryDir folder;
    auto const plain = zan::bench::write_large_document(folder.path().toStdString());
    auto const long_name = zan::bench::write_large_document(
      folder.path().toStdString(), 2, std::string(long_name_bytes, 'n'), "long_name.zancomposer");
    auto const wheel = QStringLiteral("wheel timelineLanes shift");
    for (auto _ : state) {
        std::string why;
        auto const with_long = run(display->name(), long_name, wheel, why);
        auto const with_plain = with_long ? run(display->name(), plain, wheel, why) : std::nullopt;
        if (!with_plain) {
            state.SkipWithError(why.c_str());
            return;
        }
        for (auto const* figure : { "frame_median_ms", "frame_p95_ms", "frame_max_ms" }) {
            state.counters[figure] = with_long->at(figure);
            state.counters[std::string{ "plain_" } + figure] = with_plain->at(figure);
        }
        state.counters["load"] = zan::bench::machine_load();
    }
}

BENCHMARK(app_long_name_open)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(app_long_name_scroll)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
