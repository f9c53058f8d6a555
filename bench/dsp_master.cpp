// Cost per frame of the master limiter and equaliser against a plain copy of the
// same buffers, measured in the same run: the "x_copy" counter is the ratio, and
// "of_realtime" the share of the block's duration. While their parameters ramp
// they are also set against a plain gain multiply of the same frames ("x_gain").
#include "bench/support/file_scope.hpp"
#include "dsp/eq/processor_state.hpp"
#include "dsp/limiter/processor_state.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace ZAN_BENCH_FILE {

constexpr int block = 512;
constexpr int channels = 2;
constexpr double sample_rate = 48000;

struct buffers
{
    std::vector<std::vector<float>> source;
    std::vector<std::vector<float>> work;
    std::vector<float*> pointers;

    buffers()
        : source(channels, std::vector<float>(block))
        , work(source)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                source[c][i] = float(std::sin(0.05 * i + c) * 1.5);
        for (auto& ch : work)
            pointers.push_back(ch.data());
    }

    // The baseline: what every variant also does to refill its input.
    void refill()
    {
        for (int c = 0; c < channels; ++c)
            std::copy(source[c].begin(), source[c].end(), work[c].begin());
    }
};

using clock_type = std::chrono::steady_clock;

// Nanoseconds of one refill of the block, the baseline every ratio is taken against.
double copy_ns_per_block()
{
    static const double ns = [] {
        buffers b;
        auto round = [&b](int count) {
            const auto start = clock_type::now();
            for (int i = 0; i < count; ++i) {
                b.refill();
                benchmark::DoNotOptimize(b.pointers.data());
                benchmark::ClobberMemory();
            }
            return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
                   count;
        };
        round(20000); // warm up
        double best = round(100000);
        for (int i = 0; i < 4; ++i)
            best = std::min(best, round(100000));
        return best;
    }();
    return ns;
}

// Runs `process` on a refilled block per iteration and reports its cost against the copy.
zan::audio::settings master_settings()
{
    zan::audio::settings s;
    s.sample_rate = int(sample_rate);
    s.buffer_size = block;
    s.channels = channels;
    return s;
}

// Processes the block as the engine would, through the state's process function.
template <class State>
void process_block(std::shared_ptr<State> const& state, float** outputs)
{
    zan::audio::context ctx;
    ctx.sample_rate = int(sample_rate);
    ctx.channels = channels;
    ctx.frames = block;
    ctx.outputs = outputs;
    process(state, ctx);
}

template <class F>
void run(benchmark::State& st, F&& process)
{
    buffers b;
    const auto start = clock_type::now();
    for (auto _ : st) {
        b.refill();
        process(b.pointers.data());
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    st.SetItemsProcessed(st.iterations() * block);
    st.counters["ns_per_frame"] = ns / double(st.iterations()) / block;
    st.counters["x_copy"] = ns / double(st.iterations()) / copy_ns_per_block();
    // Share of the block's own duration, i.e. of one core at this rate.
    st.counters["of_realtime"] = ns / double(st.iterations()) / (block / sample_rate * 1e9);
}

void copy_only(benchmark::State& st)
{
    run(st, [](float** p) { benchmark::DoNotOptimize(p); });
}

void limiter_block(benchmark::State& st)
{
    auto state = std::make_shared<zan::dsp::limiter::processor_state>();
    prepare(state, master_settings());
    set_parameter(state->core, zan::dsp::limiter::limiter_param_id::input_gain_db, 6);
    run(st, [&](float** p) { process_block(state, p); });
}

// Every band and the analog stage switched on: the costliest equaliser.
void switch_every_band_on(zan::dsp::eq::processor_state& state)
{
    using id = zan::dsp::eq::eq_param_id;
    for (auto param : { id::hpf_in, id::ls_in, id::bell_1_in, id::bell_2_in, id::bell_3_in,
                        id::hs_in, id::lpf_in, id::air_in, id::analog_lf })
        set_parameter(state.core, param, 1);
}

// Every band on, at rest (no ramps running), as a worst case of a settled equaliser.
void equaliser_block(benchmark::State& st)
{
    using id = zan::dsp::eq::eq_param_id;
    auto state = std::make_shared<zan::dsp::eq::processor_state>();
    prepare(state, master_settings());
    switch_every_band_on(*state);
    set_parameter(state->core, id::bell_1_gain_db, 3);
    set_parameter(state->core, id::lpf_order, 4);
    run(st, [&](float** p) { process_block(state, p); });
}

// Nanoseconds of one refill and gain multiply of the block.
double gain_ns_per_block()
{
    static const double ns = [] {
        buffers b;
        float g = 0.5f;
        auto round = [&](int count) {
            const auto start = clock_type::now();
            for (int i = 0; i < count; ++i) {
                b.refill();
                g = g > 0.9f ? 0.5f : g + 0.001f;
                for (auto* ch : b.pointers)
                    for (int f = 0; f < block; ++f)
                        ch[f] *= g;
                benchmark::DoNotOptimize(b.pointers.data());
                benchmark::ClobberMemory();
            }
            return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / count;
        };
        round(20000);
        double best = round(100000);
        for (int i = 0; i < 4; ++i)
            best = std::min(best, round(100000));
        return best;
    }();
    return ns;
}

void gain_counter(benchmark::State& st)
{
    const double per_block = st.counters["ns_per_frame"] * block;
    st.counters["x_gain"] = per_block / gain_ns_per_block();
}

// Parameters change every block, so that the 20 ms ramps never come to rest.
void limiter_ramping(benchmark::State& st)
{
    using id = zan::dsp::limiter::limiter_param_id;
    auto state = std::make_shared<zan::dsp::limiter::processor_state>();
    prepare(state, master_settings());
    int n = 0;
    run(st, [&](float** p) {
        ++n;
        set_parameter(state->core, id::input_gain_db, 6 + (n % 20));
        set_parameter(state->core, id::out_ceiling_db, -(n % 7));
        process_block(state, p);
    });
    gain_counter(st);
}

void equaliser_ramping(benchmark::State& st)
{
    using id = zan::dsp::eq::eq_param_id;
    auto state = std::make_shared<zan::dsp::eq::processor_state>();
    prepare(state, master_settings());
    switch_every_band_on(*state);
    set_parameter(state->core, id::lpf_order, 4);
    int n = 0;
    run(st, [&](float** p) {
        ++n;
        set_parameter(state->core, id::bell_1_gain_db, (n % 24) - 12);
        set_parameter(state->core, id::bell_2_freq, 200 + 100 * (n % 30));
        set_parameter(state->core, id::ls_gain_db, (n % 10) - 5);
        set_parameter(state->core, id::out_gain, -(n % 6));
        process_block(state, p);
    });
    gain_counter(st);
}

void gain_only(benchmark::State& st)
{
    float g = 0.5f;
    run(st, [&](float** p) {
        g = g > 0.9f ? 0.5f : g + 0.001f;
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < block; ++f)
                p[c][f] *= g;
    });
    gain_counter(st);
}

BENCHMARK(copy_only);
BENCHMARK(gain_only);
BENCHMARK(limiter_block);
BENCHMARK(equaliser_block);
BENCHMARK(limiter_ramping);
BENCHMARK(equaliser_ramping);

} // namespace
