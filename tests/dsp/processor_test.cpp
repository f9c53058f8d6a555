#include "dsp/eq/processor.hpp"
#include "dsp/limiter/processor.hpp"
#include "lib/flux/state.hpp"
#include "tests/dsp/render.hpp"
#include "tests/support/rt_allocations_counting.hpp"
#include "tests/support/test_backend.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zan::dsp {
namespace {

using test::planar;

// Plays a fixed signal into the mix, block after block.
struct source_state
{
    planar<float> signal;
    std::size_t position = 0;
};

void prepare(std::shared_ptr<source_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<source_state> const& s, audio::context const& ctx)
{
    for (int c = 0; c < ctx.channels && c < int(s->signal.size()); ++c)
        for (std::int64_t i = 0; i < ctx.frames; ++i) {
            const std::size_t at = s->position + std::size_t(i);
            ctx.outputs[c][i] = at < s->signal[c].size() ? s->signal[c][at] : 0.f;
        }
    s->position += std::size_t(ctx.frames.value);
    return true;
}

struct source : audio::processor<source_state>
{
    source(audio::engine& e, planar<float> signal)
      : processor(e, source_state{ std::move(signal) })
    {
    }
};

struct setup
{
    int sample_rate;
    int block;
    int channels;
};

// An engine over the test backend with the master chain's two effects, each fed
// from its own parameter map.
struct chain_fixture
{
    explicit chain_fixture(setup s)
      : config{ [&] {
          audio::settings st;
          st.sample_rate = s.sample_rate;
          st.buffer_size = s.block;
          st.channels = s.channels;
          return st;
      }() }
    {
    }

    flux::state<audio::settings, flux::automatic_tag> config;
    flux::state<model::device::equaliser, flux::automatic_tag> eq_params;
    flux::state<model::device::limiter, flux::automatic_tag> limiter_params;
    // On a thread of its own, like a device: the async work runs apart.
    test::test_backend backend{ test::test_backend::mode::device_thread };
    audio::engine engine{ backend, config, [](audio::error_type, std::string const&) {} };
};

class master_chain : public testing::TestWithParam<setup>
{};

TEST_P(master_chain, defaults_delay_the_mix_by_the_latency_and_change_nothing_else)
{
    const auto s = GetParam();
    chain_fixture fx{ s };
    const int frames = s.sample_rate / 5;
    planar<float> signal;
    for (int c = 0; c < s.channels; ++c)
        signal.push_back(test::sine<float>(300 + 100 * c, s.sample_rate, frames, 0.5));
    source src{ fx.engine, signal };
    eq::processor eq{ fx.engine, fx.eq_params };
    limiter::processor lim{ fx.engine, fx.limiter_params };
    fx.engine.start();

    const auto before = test::rt_allocations::total();
    fx.engine.step(frames);
    EXPECT_EQ(test::rt_allocations::total(), before);

    const auto latency = std::lround(0.005 * s.sample_rate);
    auto const& out = fx.backend.rendered();
    for (int c = 0; c < s.channels; ++c)
        for (int i = 0; i < frames; ++i) {
            // The limiter works on the first two channels and delays the others alike.
            const float expected = i < latency ? 0.f : signal[c][i - latency];
            ASSERT_FLOAT_EQ(out[c][i], expected) << "channel " << c << " frame " << i;
        }
}

TEST_P(master_chain, parameter_changes_reach_the_running_effects)
{
    const auto s = GetParam();
    chain_fixture fx{ s };
    const int frames = s.sample_rate / 2;
    planar<float> signal(s.channels, test::sine<float>(1000, s.sample_rate, frames, 0.5));
    source src{ fx.engine, signal };
    eq::processor eq{ fx.engine, fx.eq_params };
    limiter::processor lim{ fx.engine, fx.limiter_params };
    fx.engine.start();
    fx.engine.step(s.block);

    using eq_id = eq::eq_param_id;
    using lim_id = limiter::limiter_param_id;
    fx.eq_params.set({ fx.eq_params->values.set(eq_id::bell_1_in, 1)
                         .set(eq_id::bell_1_gain_db, 12)
                         .set(eq_id::bell_1_freq, 1000) });
    fx.limiter_params.set({ fx.limiter_params->values.set(lim_id::out_ceiling_db, -6) });
    // What the user thread posts is handed over at one engine commit and run in a later step.
    fx.engine.step(s.block);
    fx.engine.step(frames - 2 * s.block);

    // 0.5 lifted by 12 dB is about 2.0; the limiter holds it at -6 dB.
    const double ceiling = std::pow(10.0, -6.0 / 20.0);
    auto const& out = fx.backend.rendered();
    double peak = 0;
    for (int c = 0; c < std::min(s.channels, 2); ++c)
        for (int i = frames / 2; i < frames; ++i)
            peak = std::max(peak, double(std::abs(out[c][i])));
    EXPECT_LE(peak, ceiling * (1 + 1e-6));
    EXPECT_GT(peak, 0.99 * ceiling);
    for (int c = 2; c < s.channels; ++c)
        EXPECT_NEAR(test::to_db(test::rms(out[c], frames / 2, frames / 2) /
                                test::rms(signal[c], frames / 2, frames / 2)),
                    12.0,
                    0.05)
          << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(table,
                         master_chain,
                         testing::Values(setup{ 44100, 512, 2 },
                                         setup{ 48000, 333, 4 },
                                         setup{ 96000, 64, 1 },
                                         setup{ 22050, 17, 2 }));

TEST(master_chain_processors, destroying_them_leaves_the_mix_untouched)
{
    chain_fixture fx{ setup{ 44100, 256, 2 } };
    planar<float> signal(2, test::sine<float>(440, 44100, 44100, 0.5));
    source src{ fx.engine, signal };
    {
        eq::processor eq{ fx.engine, fx.eq_params };
        limiter::processor lim{ fx.engine, fx.limiter_params };
        fx.engine.start();
        fx.engine.step(1024);
    }
    // The shorter effect list is handed over at one commit and swapped in during the next step.
    fx.engine.step(1024);
    fx.backend.clear_rendered();
    fx.engine.step(1024);
    auto const& out = fx.backend.rendered();
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(out[0][i], signal[0][2048 + i]) << "frame " << i;
}

// Recursive filters left to ring out in float settle into a subnormal residue
// that never decays, and subnormal arithmetic is many times slower on some
// processors: the chain must reach true silence instead.
TEST(master_chain_processors, silence_after_music_leaves_no_subnormal_samples)
{
    chain_fixture fx{ setup{ 48000, 256, 2 } };
    using eq_id = eq::eq_param_id;
    fx.eq_params.set({ fx.eq_params->values.set(eq_id::hpf_in, 1)
                         .set(eq_id::bell_1_in, 1)
                         .set(eq_id::bell_1_gain_db, 6)
                         .set(eq_id::lpf_in, 1)
                         .set(eq_id::lpf_order, 4)
                         .set(eq_id::lpf_freq, 8000)
                         .set(eq_id::air_in, 1)
                         .set(eq_id::analog_lf, 1) });
    planar<float> signal{ test::noise<float>(4800, 1), test::noise<float>(4800, 2) };
    source src{ fx.engine, signal };
    eq::processor eq{ fx.engine, fx.eq_params };
    fx.engine.start();
    fx.engine.step(48000 * 8);
    auto const& out = fx.backend.rendered();
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < out[c].size(); ++i)
            ASSERT_NE(std::fpclassify(out[c][i]), FP_SUBNORMAL)
              << "channel " << c << " frame " << i << ": " << out[c][i];
    // The stepping thread (an offline render's worker) keeps its own arithmetic.
    volatile float tiny = 1e-30f;
    EXPECT_EQ(std::fpclassify(tiny * 1e-10f), FP_SUBNORMAL);
}

} // namespace
} // namespace zan::dsp

namespace zan::dsp {
namespace {

// Parameters of both effects change while a device plays 1,000 blocks: the
// closures that carry them and the ramps they start stay off the allocator
// and every lock on the real-time thread.
TEST(master_chain_processors, ramping_parameters_never_allocate_or_lock_on_the_real_time_thread)
{
    ASSERT_TRUE(test::rt_allocations::counting);
    chain_fixture fx{ setup{ 48000, 64, 4 } };
    fx.backend.keep_rendered = false;
    planar<float> signal(4, test::noise<float>(48000, 3, 0.9));
    source src{ fx.engine, signal };
    eq::processor eq{ fx.engine, fx.eq_params };
    limiter::processor lim{ fx.engine, fx.limiter_params };
    fx.engine.start();
    fx.engine.step(64);

    using eq_id = eq::eq_param_id;
    using lim_id = limiter::limiter_param_id;
    const auto before = test::rt_allocations::total();
    for (int block = 0; block < 1000; ++block) {
        const double phase = (block % 50) / 50.0;
        if (block % 5 == 0)
            fx.eq_params.set({ fx.eq_params->values.set(eq_id::bell_1_in, 1)
                                 .set(eq_id::bell_1_gain_db, 12 * phase)
                                 .set(eq_id::bell_1_freq, 200 + 5000 * phase)
                                 .set(eq_id::lpf_in, block % 200 < 100)
                                 .set(eq_id::out_gain, -6 * phase) });
        if (block % 7 == 0)
            fx.limiter_params.set({ fx.limiter_params->values.set(lim_id::input_gain_db, 30 * phase)
                                      .set(lim_id::out_ceiling_db, -10 * phase)
                                      .set(lim_id::lookahead, 1 + 4 * phase)
                                      .set(lim_id::global_bypass, block % 300 > 280) });
        fx.engine.step(64);
    }
    EXPECT_EQ(test::rt_allocations::total(), before);
}

} // namespace
} // namespace zan::dsp
