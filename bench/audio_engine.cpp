// Cost of the engine's audio callback per block with N trivial processors,
// against the plain work those processors stand for: filling a buffer and
// summing it into the output, over buffers of the same size.
#include "audio/engine.hpp"
#include "audio/processor.hpp"
#include "audio/sample_ops.hpp"
#include "lib/flux/state.hpp"
#include "tests/support/test_backend.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <list>
#include <vector>

namespace {

using namespace zan;

constexpr int channels = 2;
constexpr audio::frames_t block = 256;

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

void engine_callback(benchmark::State& st)
{
    audio::settings s;
    s.channels = channels;
    s.buffer_size = block;
    flux::state<audio::settings, flux::automatic_tag> config{s};
    test::test_backend backend;
    backend.keep_rendered = false;
    audio::engine eng{backend, config, audio::engine::log_error};
    std::list<fill> processors;
    for (int i = 0; i < st.range(0); ++i)
        processors.emplace_back(eng);
    eng.start();
    eng.commit();
    for (auto _ : st)
        backend.run(block); // the process callback alone, no commits
    st.SetItemsProcessed(st.iterations() * block);
}

void plain_sum(benchmark::State& st)
{
    std::vector<float> scratch(channels * block), out(channels * block);
    float* scratch_ptrs[channels] = {scratch.data(), scratch.data() + block};
    float* out_ptrs[channels] = {out.data(), out.data() + block};
    for (auto _ : st) {
        audio::zero(out_ptrs, block, channels);
        for (int i = 0; i < st.range(0); ++i) {
            for (auto* ch : scratch_ptrs)
                std::fill_n(ch, static_cast<std::int64_t>(block), 0.1f);
            audio::mix(scratch_ptrs, out_ptrs, block, channels);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * block);
}

} // namespace

BENCHMARK(plain_sum)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(engine_callback)->Arg(1)->Arg(8)->Arg(64);
