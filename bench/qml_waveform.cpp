// What the waveform peak cache costs the views, over 10 min of stereo at
// 48 kHz, each figure against a baseline timed in the same run:
// exact_ratio (goal at most 1.2): the first exact bins at size 256, preview
// and job included, against a bare max-per-run pass over the same samples.
// preview_ratio (goal at most 0.25): the preview at 4096 with nothing ready,
// against that pass.
// growth_ratio (goal at most 2): a recording's bins extended by one
// 1,024-frame block, against a bare pass over that block; at bin sizes 256
// and 16384.
// lookup_ratio (goal at most 1.5): one frame of the lanes, 32 x 500 regions
// asking for both channels' cached bins, against as many look-ups of copies
// in a std::unordered_map keyed by (address, bin size).
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/queued_workers.hpp"
#include "lib/flux/event_loop.hpp"
#include "qml/views/waveform_cache.hpp"
#include "util/uuid.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

constexpr std::size_t ten_minutes = 10 * 60 * 48000;

using bench::queued_workers;

std::vector<float> noise(std::size_t n, std::uint32_t seed)
{
    std::vector<float> samples(n);
    for (auto& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }
    return samples;
}

audio::buffer buffer_of(const std::vector<float>& samples)
{
    return { persist::array<float>{ samples.begin(), samples.end() }, 48000 };
}

// The baseline: the largest value of each run, plainly. Kept out of line:
// inlined into a lambda, the compiler keeps the running peak in memory.
[[gnu::noinline]] std::size_t bare_peaks(const float* samples,
                                         std::size_t n,
                                         std::size_t bin,
                                         std::vector<float>& out)
{
    out.clear();
    for (std::size_t first = 0; first < n; first += bin) {
        const auto last = std::min(first + bin, n);
        float peak = samples[first];
        for (auto i = first + 1; i < last; ++i)
            if (samples[i] > peak)
                peak = samples[i];
        out.push_back(peak);
    }
    return out.size();
}

void first_exact_bins(benchmark::State& st)
{
    const auto samples = noise(ten_minutes, 1);
    const auto buf = buffer_of(samples);
    flux::manual_event_loop loop;
    queued_workers workers;
    const auto through_cache = [&] {
        qml::waveform_cache cache{ workers, loop };
        cache.get(buf, 256);
        workers.run();
        loop.run();
        return cache.get(buf, 256).size();
    };
    const auto preview = [&] {
        qml::waveform_cache cache{ workers, loop };
        const auto size = cache.get(buf, 4096).size();
        workers.drop();
        return size;
    };
    std::vector<float> out;
    const auto bare = [&] { return bare_peaks(samples.data(), samples.size(), 256, out); };

    for (auto _ : st)
        benchmark::DoNotOptimize(through_cache());
    const auto base = bench::fastest_seconds(bare, 3);
    st.counters["exact_ratio"] = bench::fastest_seconds(through_cache, 3) / base;
    st.counters["preview_ratio"] = bench::fastest_seconds(preview, 3) / base;
    st.counters["bare_ms"] = base * 1e3;
}
BENCHMARK(first_exact_bins)->Apply(bench::fastest_of_five);

void recording_growth(benchmark::State& st)
{
    const auto bin = static_cast<std::uint64_t>(st.range(0));
    constexpr std::size_t block = 1024;
    constexpr std::size_t steps = 2000;
    const std::size_t start = 60 * 48000;
    const auto samples = noise(start + steps * block, 2);
    // A snapshot per block, as the recorder publishes them.
    std::vector<audio::recording_buffer> snapshots;
    audio::recording_buffer growing{ {}, 48000 };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        growing.samples = std::move(growing.samples).push_back(samples[i]);
        if (i + 1 >= start && (i + 1 - start) % block == 0)
            snapshots.push_back(growing);
    }
    const auto id = model::audio_file_id::from_string("00000001-0000-4000-8000-000000000000");
    flux::manual_event_loop loop;
    queued_workers workers;

    // Seconds per step of growth, the fastest of five runs through all steps.
    const auto per_step = [&] {
        double best = 1e300;
        for (int run = 0; run < 5; ++run) {
            qml::waveform_cache cache{ workers, loop };
            cache.get(id, 0, snapshots.front(), bin);
            const auto begin = std::chrono::steady_clock::now();
            for (std::size_t k = 1; k < snapshots.size(); ++k)
                benchmark::DoNotOptimize(cache.get(id, 0, snapshots[k], bin).size());
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
            best = std::min(best, took.count() / static_cast<double>(snapshots.size() - 1));
        }
        return best;
    };
    std::vector<float> out;
    std::size_t at = start;
    const auto bare_block = [&] {
        at = at + block <= samples.size() ? at : start;
        const auto size = bare_peaks(samples.data() + at, block, bin, out);
        at += block;
        return size;
    };

    double step = 0.0;
    for (auto _ : st)
        step = per_step();
    st.counters["growth_ratio"] = step / bench::fastest_seconds(bare_block, 2000);
    st.counters["step_us"] = step * 1e6;
}
BENCHMARK(recording_growth)->Arg(256)->Arg(16384)->Apply(bench::fastest_of_five);

struct region_key
{
    const float* samples;
    std::uint64_t bin;
    bool operator==(const region_key&) const = default;
};
struct region_key_hash
{
    std::size_t operator()(const region_key& k) const
    {
        return util::hash_combine(
          util::hash_combine(0, reinterpret_cast<std::uintptr_t>(k.samples)), k.bin);
    }
};

void lane_frame_lookups(benchmark::State& st)
{
    constexpr std::size_t regions = 32 * 500;
    constexpr std::uint64_t bin = 4;
    std::vector<audio::stereo_buffer> buffers;
    for (std::size_t i = 0; i < regions; ++i)
        buffers.push_back({ buffer_of(noise(256, static_cast<std::uint32_t>(2 * i + 7))),
                            buffer_of(noise(256, static_cast<std::uint32_t>(2 * i + 8))) });
    flux::manual_event_loop loop;
    queued_workers workers;
    qml::waveform_cache cache{ workers, loop };
    std::unordered_map<region_key, persist::array<float>, region_key_hash> copies;
    for (const auto& b : buffers) {
        copies.emplace(region_key{ b.left.samples.data(), bin }, cache.get(b.left, bin));
        copies.emplace(region_key{ b.right.samples.data(), bin }, cache.get(b.right, bin));
    }

    const auto frame = [&] {
        std::size_t total = 0;
        for (const auto& b : buffers) {
            total += cache.get(b.left, bin).size();
            total += cache.get(b.right, bin).size();
        }
        return total;
    };
    const auto bare = [&] {
        std::size_t total = 0;
        for (const auto& b : buffers) {
            persist::array<float> left = copies.find({ b.left.samples.data(), bin })->second;
            persist::array<float> right = copies.find({ b.right.samples.data(), bin })->second;
            total += left.size() + right.size();
        }
        return total;
    };

    for (auto _ : st)
        benchmark::DoNotOptimize(frame());
    st.counters["lookup_ratio"] =
      bench::fastest_seconds(frame, 20) / bench::fastest_seconds(bare, 20);
}
BENCHMARK(lane_frame_lookups)->Apply(bench::fastest_of_five);

} // namespace
