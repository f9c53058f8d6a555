// Cost per frame of the master limiter and equaliser against a plain copy of the
// same buffers, measured in the same run: the "x_copy" counter is the ratio, and
// "of_realtime" the share of the block's duration. While their parameters ramp
// they are also set against a plain gain multiply of the same frames ("x_gain").
// The whole chain as the player runs it (gain and panning, equaliser, limiter)
// counts its calls into the maths library per frame while every ramped
// parameter moves ("libm_per_frame"), beside the same chain at rest in the same
// run ("plain_libm_per_frame").
#include "bench/support/file_scope.hpp"
#include "dsp/eq/processor_state.hpp"
#include "dsp/limiter/processor_state.hpp"
#include "playback/master_processor.hpp"
#include "tests/support/libm_calls_counting.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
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
template<class State>
void process_block(std::shared_ptr<State> const& state, float** outputs)
{
    zan::audio::context ctx;
    ctx.sample_rate = int(sample_rate);
    ctx.channels = channels;
    ctx.frames = block;
    ctx.outputs = outputs;
    process(state, ctx);
}

template<class F>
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
    for (auto param : { id::hpf_in,
                        id::ls_in,
                        id::bell_1_in,
                        id::bell_2_in,
                        id::bell_3_in,
                        id::hs_in,
                        id::lpf_in,
                        id::air_in,
                        id::analog_lf })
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
            return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
                   count;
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

// The master chain in the player's order, every ramped stage switched on, on
// a programme that stays below the limiter's ceiling: the limiter's own
// logarithms and exponentials follow the level above the ceiling, whatever
// ramps.
class master_chain
{
  public:
    master_chain()
    {
        using eq_id = zan::dsp::eq::eq_param_id;
        zan::playback::prepare(master_, master_settings());
        prepare(eq_, master_settings());
        prepare(limiter_, master_settings());
        switch_every_band_on(*eq_);
        set_parameter(eq_->core, eq_id::lpf_order, 0);
        move(0);
    }

    // Moves every ramped parameter to the n-th of a round of values; the same
    // n again changes nothing.
    void move(int n)
    {
        using eq_id = zan::dsp::eq::eq_param_id;
        using limiter_id = zan::dsp::limiter::limiter_param_id;
        auto& eq = eq_->core;
        set_parameter(eq, eq_id::hpf_freq, 20 + (n % 5));
        set_parameter(eq, eq_id::ls_freq, 100 + 10 * (n % 7));
        set_parameter(eq, eq_id::ls_gain_db, (n % 10) - 5);
        for (auto [k, freq, q, gain] :
             { std::tuple{ 0, eq_id::bell_1_freq, eq_id::bell_1_q, eq_id::bell_1_gain_db },
               std::tuple{ 1, eq_id::bell_2_freq, eq_id::bell_2_q, eq_id::bell_2_gain_db },
               std::tuple{ 2, eq_id::bell_3_freq, eq_id::bell_3_q, eq_id::bell_3_gain_db } }) {
            set_parameter(eq, freq, 300 * (k + 1) + 50 * (n % 9));
            set_parameter(eq, q, 0.7 + 0.1 * (n % 6));
            set_parameter(eq, gain, ((n + 3 * k) % 13) - 6);
        }
        set_parameter(eq, eq_id::hs_freq, 8000 + 200 * (n % 5));
        set_parameter(eq, eq_id::hs_gain_db, (n % 8) - 4);
        set_parameter(eq, eq_id::air_gain_db, (n % 6) - 3);
        set_parameter(eq, eq_id::lpf_freq, 12000 + 500 * (n % 4));
        set_parameter(eq, eq_id::out_gain, -(n % 4));
        set_parameter(limiter_->core, limiter_id::input_gain_db, n % 4);
        set_parameter(limiter_->core, limiter_id::out_ceiling_db, -(n % 3) * 0.5);
        retarget(
          master_->gain_from, master_->gain, master_->gain_target, 0.6f + 0.1f * float(n % 4));
        // Across the centre and back: a ramp that changes side as well.
        retarget(master_->panning_from,
                 master_->panning,
                 master_->panning_target,
                 0.2f * float(n % 5) - 0.4f);
    }

    void process(float** p)
    {
        zan::audio::context ctx;
        ctx.sample_rate = int(sample_rate);
        ctx.channels = channels;
        ctx.frames = block;
        ctx.outputs = p;
        zan::playback::process(master_, ctx);
        zan::dsp::eq::process(eq_, ctx);
        zan::dsp::limiter::process(limiter_, ctx);
    }

  private:
    static void retarget(float& from, float current, float& target, float value)
    {
        from = current;
        target = value;
    }

    std::shared_ptr<zan::playback::master_processor_state> master_ =
      std::make_shared<zan::playback::master_processor_state>();
    std::shared_ptr<zan::dsp::eq::processor_state> eq_ =
      std::make_shared<zan::dsp::eq::processor_state>();
    std::shared_ptr<zan::dsp::limiter::processor_state> limiter_ =
      std::make_shared<zan::dsp::limiter::processor_state>();
};

// A programme of three tones well below the ceiling.
void quiet_programme(buffers& b)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < block; ++i)
            b.source[c][i] = float(0.08 * std::sin(0.013 * i + c) + 0.05 * std::sin(0.21 * i) +
                                   0.02 * std::sin(1.3 * i + 2 * c));
}

// Calls into the maths library per frame of `blocks` blocks; `moving` moves
// every ramped parameter before each block, so that no ramp comes to rest.
double chain_libm_per_frame(int blocks, bool moving)
{
    buffers b;
    quiet_programme(b);
    master_chain chain;
    for (int i = 0; i < 200; ++i) { // past the ramps of the first settings
        b.refill();
        chain.process(b.pointers.data());
    }
    std::int64_t calls = 0;
    for (int i = 0; i < blocks; ++i) {
        b.refill();
        // Parameters reach the chain on the audio thread, and count there.
        zan::test::libm_call_scope counted;
        if (moving)
            chain.move(i + 1);
        chain.process(b.pointers.data());
        calls += counted.calls();
    }
    return double(calls) / double(blocks) / block;
}

void master_chain_libm_calls(benchmark::State& st, bool moving)
{
    if (!zan::test::libm_calls::installed) {
        st.SkipWithError("the maths library's calls are not counted");
        return;
    }
    buffers b;
    quiet_programme(b);
    master_chain chain;
    int n = 0;
    std::int64_t calls = 0;
    const auto start = clock_type::now();
    for (auto _ : st) {
        b.refill();
        zan::test::libm_call_scope counted;
        if (moving)
            chain.move(++n);
        chain.process(b.pointers.data());
        calls += counted.calls();
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    const double frames = double(st.iterations()) * block;
    st.SetItemsProcessed(st.iterations() * block);
    st.counters["ns_per_frame"] = ns / frames;
    st.counters["libm_per_frame"] = double(calls) / frames;
    static const double plain = chain_libm_per_frame(2000, false);
    st.counters["plain_libm_per_frame"] = plain;
}

void master_chain_at_rest(benchmark::State& st)
{
    master_chain_libm_calls(st, false);
}
void master_chain_ramping(benchmark::State& st)
{
    master_chain_libm_calls(st, true);
}

BENCHMARK(copy_only);
BENCHMARK(gain_only);
BENCHMARK(limiter_block);
BENCHMARK(equaliser_block);
BENCHMARK(limiter_ramping);
BENCHMARK(equaliser_ramping);
BENCHMARK(master_chain_at_rest);
BENCHMARK(master_chain_ramping);

} // namespace
