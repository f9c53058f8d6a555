// Cost of the engine's audio callback per block with N trivial processors at
// 48 kHz, against the plain work those processors stand for (filling a buffer
// and summing it into the output, over buffers of the same size) measured in
// the same run. Counters:
//   x_plain    callback time divided by the plain fill-and-sum time
//   of_period  callback time as a share of the block's duration
#include "audio/engine.hpp"
#include "audio/processor.hpp"
#include "audio/sample_ops.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/state.hpp"
#include "tests/support/test_backend.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
using clock_type = std::chrono::steady_clock;

constexpr int channels = 2;
constexpr int rate = 48000;

struct fill_state
{
    float value = 0.1f;
};

void prepare(std::shared_ptr<fill_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<fill_state> const& s, audio::context const& ctx)
{
    for (int ch = 0; ch < ctx.channels; ++ch)
        std::fill_n(ctx.outputs[ch], static_cast<std::int64_t>(ctx.frames), s->value);
    return true;
}

using fill = audio::processor<fill_state>;

// One block of the plain work: n buffers filled and summed into the output.
struct plain_work
{
    explicit plain_work(audio::frames_t block)
      : block{ block }
      , scratch(channels * block)
      , out(channels * block)
      , scratch_ptrs{ scratch.data(), scratch.data() + block }
      , out_ptrs{ out.data(), out.data() + block }
    {
    }

    void operator()(std::int64_t n)
    {
        audio::zero(out_ptrs, block, channels);
        for (std::int64_t i = 0; i < n; ++i) {
            for (auto* ch : scratch_ptrs)
                std::fill_n(ch, static_cast<std::int64_t>(block), 0.1f);
            audio::mix(scratch_ptrs, out_ptrs, block, channels);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }

    audio::frames_t block;
    std::vector<float> scratch, out;
    float* scratch_ptrs[channels];
    float* out_ptrs[channels];
};

// Nanoseconds of one block of plain work, the best of a few timed rounds.
double plain_ns(std::int64_t n, audio::frames_t block)
{
    plain_work work{ block };
    auto rounds = std::max<std::int64_t>(100, 4'000'000 / (n * block));
    double best = 1e300;
    for (int r = 0; r < 5; ++r) {
        auto start = clock_type::now();
        for (std::int64_t i = 0; i < rounds; ++i)
            work(n);
        best = std::min(
          best,
          std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / rounds);
    }
    return best;
}

void report(benchmark::State& st, double ns, double baseline, audio::frames_t block)
{
    st.counters["x_plain"] = ns / baseline;
    st.counters["of_period"] = ns / (1e9 * static_cast<double>(block) / rate);
    st.SetItemsProcessed(st.iterations() * block);
}

// Args: processors, block frames.
void engine_callback(benchmark::State& st)
{
    const audio::frames_t block = st.range(1);
    audio::settings s;
    s.channels = channels;
    s.sample_rate = rate;
    s.buffer_size = block;
    flux::state<audio::settings, flux::automatic_tag> config{ s };
    test::test_backend backend;
    backend.keep_rendered = false;
    audio::engine eng{ backend, config, audio::engine::log_error };
    std::list<fill> processors;
    for (int i = 0; i < st.range(0); ++i)
        processors.emplace_back(eng);
    eng.start();
    eng.commit();
    auto baseline = plain_ns(st.range(0), block);
    auto start = clock_type::now();
    for (auto _ : st)
        backend.run(block); // the process callback alone, no commits
    auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
              static_cast<double>(st.iterations());
    report(st, ns, baseline, block);
}

void plain_sum(benchmark::State& st)
{
    const audio::frames_t block = st.range(1);
    plain_work work{ block };
    auto start = clock_type::now();
    for (auto _ : st)
        work(st.range(0));
    auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
              static_cast<double>(st.iterations());
    report(st, ns, ns, block);
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int n : { 1, 8, 64 })
        for (int block : { 64, 256, 1024 })
            b->Args({ n, block });
}

BENCHMARK(plain_sum)->Apply(sizes);
BENCHMARK(engine_callback)->Apply(sizes);

} // namespace
