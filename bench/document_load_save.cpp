// Loading and saving a large document against the JSON library's parse and
// a bare durable write of the same bytes; a save into a crowded folder
// against one into an empty folder (empty_folder_ratio), as a save first
// looks through its folder for what killed saves left.

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "model/document/document_io.hpp"
#include "support/large_arrangement.hpp"

#include <rapidjson/document.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace zan;
namespace fs = std::filesystem;

namespace ZAN_BENCH_FILE {

struct fixture
{
    fs::path dir;
    fs::path song;
    model::document_t document;
    std::string text;

    fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "zan-bench-doc-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        song = dir / "song";
        document.arrangement = bench::large_arrangement(200, 16, 50);
        // Puts the song on disk before any benchmark runs, as load_document reads this path and
        // has to work even when it is run alone.
        model::save_document(song.string(), document, {}, model::document_location_none{});
        // The same document as text in memory, giving the parse and the plain write the bytes they
        // work on without touching the song file.
        text = model::save_document_content(document);
    }
    ~fixture() { fs::remove_all(dir); }
};

fixture const& shared()
{
    static fixture const f;
    return f;
}

void rapidjson_parse(benchmark::State& state)
{
    auto const& text = shared().text;
    for (auto _ : state) {
        // A new Document for each pass, so allocating and freeing its tree is part of the measured
        // cost.
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        // Uses the result so that the compiler cannot drop the parse. A parse error would not stop
        // the benchmark.
        benchmark::DoNotOptimize(doc.HasParseError());
    }
}
BENCHMARK(rapidjson_parse)->Apply(zan::bench::fastest_of_five);

void load_document(benchmark::State& state)
{
    auto const& f = shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(
          model::load_document(f.song.string(), model::document_location_none{}));
}
BENCHMARK(load_document)->Apply(zan::bench::fastest_of_five);

// The least a durable replacement costs: write, fsync, rename.
void write_fsync_rename(benchmark::State& state)
{
    auto const& f = shared();
    auto const target = f.dir / "plain";
    // In the same folder as the target, since rename replaces a file atomically only within one
    // file system.
    auto const temporary = f.dir / "plain.tmp";
    for (auto _ : state) {
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The order matters: the bytes are synced before the rename, so the final name never
        // points at data that has not reached the disk. A short write counts as a failure, and the
        // first step to fail skips those after it.
        if (fd < 0 ||
            ::write(fd, f.text.data(), f.text.size()) != static_cast<ssize_t>(f.text.size()) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 ||
            std::rename(temporary.c_str(), target.c_str()) != 0)
            state.SkipWithError("write failed");
    }
}
BENCHMARK(write_fsync_rename)->Apply(zan::bench::fastest_of_five);

void save_document(benchmark::State& state)
{
    // Saves over the song written by the fixture with the same document, so load_document finds
    // equal content whether it runs before or after.
    auto const& f = shared();
    for (auto _ : state)
        model::save_document(f.song.string(), f.document, {}, model::document_location_none{});
}
BENCHMARK(save_document)->Apply(zan::bench::fastest_of_five);

void save_into_crowded_folder(benchmark::State& state)
{
    auto const& f = shared();
    auto const empty = f.dir / "empty";
    auto const crowded = f.dir / "crowded";
    // Does nothing if the folder is already there, so the function can be run repeatedly on the
    // shared fixture.
    fs::create_directories(empty);
    fs::create_directories(crowded);
    // The files are empty, since it is their number that matters. A repeated run opens the same
    // 10,000 names again and adds none.
    for (int n = 0; n < 10000; ++n)
        std::fclose(std::fopen((crowded / ("take_" + std::to_string(n) + ".wav")).c_str(), "w"));
    // Both sides save through this one lambda, so the folder is all that differs between them.
    auto const save_in = [&](fs::path const& folder) {
        model::save_document(
          (folder / "song").string(), f.document, {}, model::document_location_none{});
        return 0;
    };
    // Measured before the clock below starts, which keeps the saves into the empty folder out of
    // the crowded time.
    auto const alone = zan::bench::fastest_seconds([&] { return save_in(empty); }, 3);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state)
        save_in(crowded);
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    // Mean seconds of a crowded save over the time of one into the empty folder. With 10
    // iterations in 1.2 s and 0.1 s alone it is 0.12 / 0.1 = 1.2, and a value near 1 means that
    // the crowd costs little.
    state.counters["empty_folder_ratio"] =
      took.count() / static_cast<double>(state.iterations()) / alone;
}
BENCHMARK(save_into_crowded_folder)->Apply(zan::bench::fastest_of_five);

} // namespace
