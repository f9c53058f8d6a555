// Audio file decoding as a multiple of real time, and resampling against a
// plain copy of the same samples measured in the same run. Counters:
//   x_realtime  seconds of audio decoded per second of work
//   x_copy      time of the operation divided by the time of the copy
//   x_period    time of one voice block divided by the block's duration
#include "audio/audio_file.hpp"
#include "audio/processors/buffer_reader.hpp"
#include "audio/resample.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace zan::audio;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int rate = 44100;
constexpr int seconds = 10;

stereo_buffer tone(int frames, int sample_rate)
{
    auto left = std::vector<float>(static_cast<std::size_t>(frames));
    auto right = left;
    for (int f = 0; f < frames; ++f) {
        left[f] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / sample_rate));
        right[f] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 660.0 * f / sample_rate));
    }
    return {{zan::persist::array<float>{std::move(left)}, sample_rate},
            {zan::persist::array<float>{std::move(right)}, sample_rate}};
}

const stereo_buffer& ten_seconds()
{
    static const auto b = tone(rate * seconds, rate);
    return b;
}

// Nanoseconds per call of f, timed outside the benchmark loop.
template <class F>
double ns_per_call(F&& f, int rounds)
{
    auto start = clock_type::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / rounds;
}

// Runs f in the benchmark loop, reports its cost against the baseline and
// returns nanoseconds per call.
template <class F>
double measure(benchmark::State& st, double baseline_ns, F&& f)
{
    auto start = clock_type::now();
    for (auto _ : st)
        f();
    auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count()
            / static_cast<double>(st.iterations());
    st.counters["x_copy"] = ns / baseline_ns;
    return ns;
}

void decode(benchmark::State& st, const char* name)
{
    auto out = settings{};
    out.device = name;
    auto bytes = save_file_content(ten_seconds(), out);
    for (auto _ : st)
        benchmark::DoNotOptimize(load_file_from_content(bytes));
    st.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(seconds) * static_cast<double>(st.iterations()),
                           benchmark::Counter::kIsRate);
}

// The baseline of every resampling figure: copying the samples into a new array.
double copy_ns(const buffer& b, int rounds)
{
    return ns_per_call([&] { benchmark::DoNotOptimize(zan::persist::array<float>(b.samples.begin(), b.samples.end())); },
                       rounds);
}

void offline_resample(benchmark::State& st)
{
    auto one_second = tone(rate, rate).left;
    auto baseline = copy_ns(one_second, 2000);
    measure(st, baseline, [&] { benchmark::DoNotOptimize(resample(one_second, 48000)); });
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
    float* outputs[] = {left.data(), right.data()};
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

    auto converting = processors::buffer_reader{};
    converting.prepare(s);
    auto ns = measure(st, baseline, run_blocks(converting, tone(96000, 48000)));
    st.counters["x_period"] = ns / (1e9 * block / rate);
}

} // namespace

BENCHMARK_CAPTURE(decode, wav, ".wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, flac, ".flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, ogg, ".ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, mp3, ".mp3")->Unit(benchmark::kMillisecond);
BENCHMARK(offline_resample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(voice, fast, resampling_type::fast);
BENCHMARK_CAPTURE(voice, medium, resampling_type::medium);
BENCHMARK_CAPTURE(voice, best, resampling_type::best);
