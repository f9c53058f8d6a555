// Exporting a bundle of 20 WAV files of 5 MB against a bare libzip archive
// of the same files, and minimising 1,000 regions over them against copying
// the frames they keep.

#include "audio/audio_file.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "model/document/bundle.hpp"
#include "model/document/minimize_audio.hpp"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <spdlog/spdlog.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zan;
namespace fs = std::filesystem;

namespace ZAN_BENCH_FILE {

// Together with regions_per_file this gives 20 * 50 = 1,000 regions, all placed in one lane of one
// section.
constexpr int file_count = 20;
constexpr int rate = 44100;
// 5 MB of 16-bit stereo frames.
constexpr sf_count_t frames_per_file = 5'000'000 / 4;
// Regions start 0.5 s apart in their file, so the last begins at 49 * 0.5 = 24.5 s and ends at
// 24.7 s. A file lasts 1,250,000 / 44,100, about 28.3 s. Raising this count or the spacing can
// push the reads in copy_kept_frames past the end of the samples.
constexpr int regions_per_file = 50;
// Shorter than the 0.5 s spacing, so kept stretches of a file never overlap and there is unused
// audio between them to leave out.
constexpr double region_seconds = 0.2;

// Adding 1 keeps file 0 from getting an all-zero uuid. The id depends on n alone, which lets
// copy_kept_frames find a file's cache entry again by its index.
model::audio_file_id file_id(int n)
{
    return model::audio_file_id{ util::uuid{ { static_cast<std::uint64_t>(n) + 1, 0 } } };
}

struct fixture
{
    fs::path dir;
    model::document_t document;
    model::audio_cache cache;
    std::vector<std::string> paths;

    fixture()
    {
        spdlog::set_level(spdlog::level::warn);
        // Both sides reuse the heap rather than fault fresh pages in each time.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable
        // string, and it holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "zan-bench-bundle-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        // A fixed seed gives every run the same samples. Noise hardly compresses, so the archives
        // stay close to the size of their input.
        std::mt19937 rng{ 7 };
        std::uniform_real_distribution<float> noise{ -0.5f, 0.5f };
        // Interleaved stereo, two floats per frame, which makes 2,500,000 values. The buffer is
        // refilled for each file.
        std::vector<float> samples(static_cast<std::size_t>(frames_per_file) * 2);
        auto& a = document.arrangement;
        model::section s;
        s.id = model::section_id{ util::uuid{ { 1, 0 } } };
        model::track t;
        t.id = model::track_id{ util::uuid{ { 1, 0 } } };
        a.tracks = a.tracks.insert(t);
        // One lane gathers the regions of all the files, so it is declared outside the loop and
        // stored in the section only after it.
        auto lane = model::lane{};
        for (int f = 0; f < file_count; ++f) {
            for (auto& x : samples)
                x = noise(rng);
            auto const path = (dir / ("take" + std::to_string(f) + ".wav")).string();
            SF_INFO info{};
            info.samplerate = rate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            auto* file = sf_open(path.c_str(), SFM_WRITE, &info);
            // The count is in frames, not in single samples, so it is half the length of the
            // vector.
            sf_writef_float(file, samples.data(), frames_per_file);
            // Closing completes the header and flushes the data. It has to come before load_file
            // below reads the same path.
            sf_close(file);
            paths.push_back(path);
            a.audio_files = a.audio_files.set(file_id(f), model::local_file_path{ path });
            a.audio_file_order = a.audio_file_order.push_back(file_id(f));
            cache.entries = cache.entries.set(
              file_id(f),
              model::audio_cache_entry{ model::local_file_path{ path }, audio::load_file(path) });
            for (int r = 0; r < regions_per_file; ++r) {
                model::region reg;
                // The lane keeps growing across files, so ids run from 1 to 1,000 without
                // repeating: the first region of the second file gets 51.
                reg.id = model::region_id{ util::uuid{ { lane.size() + 1, 0 } } };
                reg.audio_id = file_id(f);
                reg.buffer_start = r * 0.5;
                reg.duration_raw = region_seconds;
                lane = lane.push_back(reg);
            }
        }
        // The lane must be in the section before the section goes into the arrangement, as the
        // insert takes s as it is at that moment.
        s.regions = s.regions.set(t.id, lane);
        a.sections = a.sections.insert(s);
    }
    ~fixture() { fs::remove_all(dir); }
};

fixture const& shared()
{
    // Built on the first call and kept until exit. Each benchmark calls shared() ahead of its
    // loop, so writing and decoding the files stays out of the timings.
    static fixture const f;
    return f;
}

void bare_libzip(benchmark::State& state)
{
    auto const& f = shared();
    auto const target = f.dir / "bare.zip";
    for (auto _ : state) {
        int code = 0;
        zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        for (auto const& path : f.paths)
            zip_file_add(z,
                         fs::path{ path }.filename().c_str(),
                         zip_source_file(z, path.c_str(), 0, -1),
                         ZIP_FL_OVERWRITE);
        // libzip reads the source files and writes the archive in zip_close, so most of the work
        // happens here and a missing file is reported here too.
        if (!z || zip_close(z) != 0)
            state.SkipWithError("libzip failed");
    }
}
BENCHMARK(bare_libzip)->Apply(zan::bench::fastest_of_five);

void export_bundle(benchmark::State& state)
{
    auto const& f = shared();
    auto const target = (f.dir / "song.zip").string();
    for (auto _ : state) {
        auto const result = model::export_bundle(target,
                                                 f.document,
                                                 (f.dir / "song.zancomposer").string(),
                                                 std::nullopt,
                                                 false,
                                                 f.cache,
                                                 {},
                                                 [](double) {});
        // The result is a variant, and whatever alternative is not export_success stops the
        // benchmark, so a quick failure cannot pass for a fast export.
        if (!std::holds_alternative<model::export_success>(result))
            state.SkipWithError("export failed");
    }
}
BENCHMARK(export_bundle)->Apply(zan::bench::fastest_of_five);

// What minimisation cannot do without: a copy of every kept stretch.
void copy_kept_frames(benchmark::State& state)
{
    auto const& f = shared();
    // 0.2 * 44,100 is 8,820 frames, and one more makes 8,821.
    auto const length = static_cast<std::size_t>(region_seconds * rate) + 1;
    for (auto _ : state) {
        std::vector<std::unique_ptr<float[]>> pieces;
        // Two channels per region make 2,000 pieces. Reserving them up front keeps regrowth of the
        // vector out of the baseline.
        pieces.reserve(file_count * regions_per_file * 2);
        for (int n = 0; n < file_count; ++n) {
            auto const& audio = f.cache.entries.at(file_id(n)).data;
            // Throws if the entry holds another kind of buffer, so this relies on the fixture
            // writing two-channel files.
            auto const& buffer = std::get<audio::stereo_buffer>(audio);
            for (int r = 0; r < regions_per_file; ++r) {
                // For r = 49 this is 24.5 * 44,100 = 1,080,450, and 8,821 frames from there end at
                // 1,089,271, inside the 1,250,000 of the file.
                auto const first = static_cast<std::size_t>(r * 0.5 * rate);
                for (auto const* channel : { &buffer.left, &buffer.right }) {
                    auto const* data = channel->samples.data() + first;
                    // Plain new leaves the floats uninitialised, where make_unique would zero them
                    // first and add a second pass over the memory.
                    pieces.emplace_back(new float[length]);
                    std::memcpy(pieces.back().get(), data, length * sizeof(float));
                }
            }
        }
        benchmark::DoNotOptimize(pieces.data());
    }
}
BENCHMARK(copy_kept_frames)->Apply(zan::bench::fastest_of_five);

void minimize_audio(benchmark::State& state)
{
    auto const& f = shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(model::minimize_audio(f.document.arrangement, f.cache));
}
BENCHMARK(minimize_audio)->Apply(zan::bench::fastest_of_five);

} // namespace
