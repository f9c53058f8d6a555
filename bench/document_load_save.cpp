// Loading and saving a large document against the JSON library's parse and
// a bare durable write of the same bytes.

#include "model/document/document_io.hpp"
#include "support/large_arrangement.hpp"
#include "bench/support/fastest_of_five.hpp"

#include <rapidjson/document.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace zan;
namespace fs = std::filesystem;

namespace {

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
        model::save_document(song.string(), document, {}, model::document_location_none{});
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
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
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
    auto const temporary = f.dir / "plain.tmp";
    for (auto _ : state) {
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    auto const& f = shared();
    for (auto _ : state)
        model::save_document(f.song.string(), f.document, {}, model::document_location_none{});
}
BENCHMARK(save_document)->Apply(zan::bench::fastest_of_five);

} // namespace
