// Audio file decoding and encoding as a multiple of real time and against a
// bare libsndfile loop over the same bytes, and resampling against a plain
// copy of the same samples and against a bare libsamplerate loop, all
// measured in the same run. Counters:
//   x_realtime  seconds of audio decoded or encoded per second of work
//   x_bare      time of the operation divided by the bare library loop's
//   x_copy      time of the operation divided by the time of the copy
//   x_period    time of one voice block divided by the block's duration
#include "audio/audio_file.hpp"
#include "audio/processors/buffer_reader.hpp"
#include "audio/resample.hpp"
#include "audio/sndfile_format.hpp"
#include "audio/sndfile_io.hpp"
#include "bench/support/file_scope.hpp"

#include <samplerate.h>
#include <sndfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace zan::audio;

namespace ZAN_BENCH_FILE {

using clock_type = std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int seconds = 10;

stereo_buffer tone(int frames, int sample_rate)
{
    auto left = std::vector<float>(static_cast<std::size_t>(frames));
    auto right = left;
    for (int f = 0; f < frames; ++f) {
        left[f] =
          static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / sample_rate));
        right[f] =
          static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 660.0 * f / sample_rate));
    }
    return { { zan::persist::array<float>{ std::move(left) }, sample_rate },
             { zan::persist::array<float>{ std::move(right) }, sample_rate } };
}

const stereo_buffer& ten_seconds()
{
    static const auto b = tone(rate * seconds, rate);
    return b;
}

// Nanoseconds per call of f, timed outside the benchmark loop.
template<class F>
double ns_per_call(F&& f, int rounds)
{
    auto start = clock_type::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / rounds;
}

// Runs f in the benchmark loop, reports its cost against the baseline and
// returns nanoseconds per call.
template<class F>
double measure(benchmark::State& st, double baseline_ns, F&& f)
{
    auto start = clock_type::now();
    for (auto _ : st)
        f();
    auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
              static_cast<double>(st.iterations());
    st.counters["x_copy"] = ns / baseline_ns;
    return ns;
}

// The bare library: open the bytes and read every frame into one block buffer.
void bare_read(const std::string& bytes)
{
    auto reader = zan::audio::detail::sf_vio_reader{ bytes };
    auto info = SF_INFO{};
    auto file = reader.open(info);
    auto block = std::vector<float>(static_cast<std::size_t>(4096 * info.channels));
    while (sf_readf_float(file.get(), block.data(), 4096) > 0)
        benchmark::ClobberMemory();
}

// The bare library: write the interleaved frames into memory, block by block.
void bare_write(const std::vector<float>& interleaved, int format)
{
    auto writer = zan::audio::detail::sf_vio_writer{};
    auto info = SF_INFO{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    auto file = writer.open(info);
    // The same encoder settings as the writer under test.
    zan::audio::detail::configure_writer(file.get(), format, settings{}.compression);
    auto frames = static_cast<sf_count_t>(interleaved.size() / 2);
    for (sf_count_t at = 0; at < frames; at += 4096)
        sf_writef_float(
          file.get(), interleaved.data() + 2 * at, std::min<sf_count_t>(4096, frames - at));
    file.reset();
    benchmark::DoNotOptimize(writer.take());
}

void decode(benchmark::State& st, const char* name)
{
    auto out = settings{};
    out.device = name;
    auto bytes = save_file_content(ten_seconds(), out);
    auto bare = ns_per_call([&] { bare_read(bytes); }, 3);
    measure(st, bare, [&] { benchmark::DoNotOptimize(load_file_from_content(bytes)); });
    st.counters["x_bare"] = st.counters["x_copy"];
    st.counters.erase("x_copy");
    st.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(seconds) * static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate);
}

// Two seconds of the tone: every format's encoder against the bare loop.
void encode(benchmark::State& st, const char* name)
{
    constexpr int encoded_seconds = 2;
    auto sound = tone(rate * encoded_seconds, rate);
    auto interleaved = std::vector<float>(2 * sound.left.samples.size());
    for (std::size_t f = 0; f < sound.left.samples.size(); ++f) {
        interleaved[2 * f] = sound.left.samples[f];
        interleaved[2 * f + 1] = sound.right.samples[f];
    }
    auto out = settings{};
    out.device = name;
    out.sample_rate = 0;
    auto format = zan::audio::detail::get_sndfile_format(name, out.bit_depth);
    auto bare = ns_per_call([&] { bare_write(interleaved, format); }, 3);
    measure(st, bare, [&] { benchmark::DoNotOptimize(save_file_content(sound, out)); });
    st.counters["x_bare"] = st.counters["x_copy"];
    st.counters.erase("x_copy");
    st.counters["x_realtime"] = benchmark::Counter(static_cast<double>(encoded_seconds) *
                                                     static_cast<double>(st.iterations()),
                                                   benchmark::Counter::kIsRate);
}

// The baseline of every resampling figure: copying the samples into a new array.
double copy_ns(const buffer& b, int rounds)
{
    return ns_per_call(
      [&] {
          benchmark::DoNotOptimize(zan::persist::array<float>(b.samples.begin(), b.samples.end()));
      },
      rounds);
}

void offline_resample(benchmark::State& st)
{
    auto one_second = tone(rate, rate).left;
    auto baseline = copy_ns(one_second, 2000);
    measure(st, baseline, [&] { benchmark::DoNotOptimize(resample(one_second, 48000)); });
}

// The one-time conversion of a file to the engine's rate, as playback makes
// it for each file at another rate, against libsamplerate's whole-buffer
// conversion of both sides into fresh vectors (x_bare). Both keep both sides
// until the conversion ends and then let them go: a baseline that kept one
// vector alive across calls would reuse pages the allocator still holds,
// while a conversion that hands its result over pays for fresh ones (the
// first touch of new pages, after the allocator gave the last ones back, was
// the whole of a 1.1-1.4x gap).
void file_conversion(benchmark::State& st, resampling_type quality)
{
    auto one_second = tone(rate, rate);
    auto const bare_once = [&] {
        std::vector<float> sides[2];
        auto k = 0;
        for (auto const* side : { &one_second.left, &one_second.right }) {
            auto& out = sides[k++];
            auto data = SRC_DATA{};
            data.data_in = side->samples.data();
            out = std::vector<float>(static_cast<std::size_t>(48000 + 2));
            data.data_out = out.data();
            data.input_frames = static_cast<long>(side->samples.size());
            data.output_frames = static_cast<long>(out.size());
            data.end_of_input = 1;
            data.src_ratio = 48000.0 / rate;
            src_simple(&data, static_cast<int>(quality), 1);
            benchmark::DoNotOptimize(out.data());
        }
    };
    // Both timed in turns within the loop, so that neither gets a quieter
    // moment of the machine.
    double bare = 0;
    double ours = 0;
    for (auto _ : st) {
        auto t0 = clock_type::now();
        bare_once();
        auto t1 = clock_type::now();
        benchmark::DoNotOptimize(resample(one_second, 48000, quality));
        auto t2 = clock_type::now();
        bare += std::chrono::duration<double>(t1 - t0).count();
        ours += std::chrono::duration<double>(t2 - t1).count();
    }
    st.counters["x_bare"] = ours / bare;
}

// The bare library: src_callback_read asking for blocks of `block` frames at
// the same ratio, fed 64-frame interleaved chunks of the same buffer; no
// gain, fades or click ramps. Nanoseconds per block.
double bare_converter_ns(const stereo_buffer& source, resampling_type converter, int block)
{
    struct feed
    {
        const stereo_buffer* source;
        std::int64_t position = 0;
        std::vector<float> chunk = std::vector<float>(128);
    } f{ &source };
    auto callback = [](void* data, float** out) -> long {
        auto& self = *static_cast<feed*>(data);
        auto frames = static_cast<std::int64_t>(self.source->left.samples.size());
        if (self.position >= frames)
            self.position = 0;
        auto n = std::min<std::int64_t>(64, frames - self.position);
        for (std::int64_t i = 0; i < n; ++i) {
            self.chunk[2 * i] = self.source->left.samples[self.position + i];
            self.chunk[2 * i + 1] = self.source->right.samples[self.position + i];
        }
        self.position += n;
        *out = self.chunk.data();
        return static_cast<long>(n);
    };
    int error = 0;
    auto state = src_callback_new(callback, static_cast<int>(converter), 2, &error, &f);
    auto output = std::vector<float>(static_cast<std::size_t>(2 * block));
    auto ratio = static_cast<double>(rate) / source.left.sample_rate;
    auto ns = ns_per_call(
      [&] { benchmark::DoNotOptimize(src_callback_read(state, ratio, block, output.data())); },
      20000);
    src_delete(state);
    return ns;
}

// One voice playing blocks of 512 frames of a 48 kHz buffer on a 44.1 kHz
// engine, against the same voice copying a 44.1 kHz buffer.
void voice(benchmark::State& st, resampling_type converter)
{
    constexpr int block = 512;
    auto s = settings{};
    s.sample_rate = rate;
    s.buffer_size = block;
    s.resampling = converter;
    auto left = std::vector<float>(block);
    auto right = std::vector<float>(block);
    float* outputs[] = { left.data(), right.data() };
    context ctx;
    ctx.sample_rate = rate;
    ctx.channels = 2;
    ctx.frames = block;
    ctx.outputs = outputs;

    auto run_blocks = [&](processors::buffer_reader& v, stereo_buffer source) {
        auto frames = source.frames();
        return [&v, source, frames, &ctx]() mutable {
            if (v.finished()) {
                auto again = source;
                v.set(again, 0, frames, 1.0f, 0, 0, 0);
            }
            benchmark::DoNotOptimize(v.work(ctx, 0, block));
        };
    };
    auto copying = processors::buffer_reader{};
    copying.prepare(s);
    auto copy_block = run_blocks(copying, tone(rate * 2, rate));
    auto baseline = ns_per_call(copy_block, 20000);

    auto source = tone(96000, 48000);
    auto bare = bare_converter_ns(source, converter, block);

    auto converting = processors::buffer_reader{};
    converting.prepare(s);
    auto ns = measure(st, baseline, run_blocks(converting, source));
    st.counters["x_period"] = ns / (1e9 * block / rate);
    st.counters["x_bare"] = ns / bare;
}

BENCHMARK_CAPTURE(decode, wav, ".wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, flac, ".flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, ogg, ".ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, mp3, ".mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, wav, ".wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, aiff, ".aiff")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, flac, ".flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, ogg, ".ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, mp3, ".mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode, caf, ".caf")->Unit(benchmark::kMillisecond);
BENCHMARK(offline_resample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(file_conversion, fast, resampling_type::fast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(file_conversion, medium, resampling_type::medium)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(file_conversion, best, resampling_type::best)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(voice, fast, resampling_type::fast);
BENCHMARK_CAPTURE(voice, medium, resampling_type::medium);
BENCHMARK_CAPTURE(voice, best, resampling_type::best);

} // namespace
