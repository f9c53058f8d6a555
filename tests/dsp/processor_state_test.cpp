/*
 * Drives the equaliser and limiter states directly through prepare and process, without an engine.
 * Most tests make a state with prepared and hand it buffers through run, which overwrites them
 * block by block and also checks the return value of process and that no allocation is counted
 * during the call. Input needed for a later comparison must be copied before run.
 */
#include "dsp/eq/processor_state.hpp"
#include "dsp/limiter/processor_state.hpp"
#include "tests/dsp/render.hpp"
#include "tests/support/rt_allocations.hpp"

#include <gtest/gtest.h>

namespace zan::dsp {
namespace {

using test::planar;

audio::settings settings_for(int rate, audio::frames_t block, int channels = 2)
{
    audio::settings s;
    s.sample_rate = rate;
    s.buffer_size = block;
    s.channels = channels;
    return s;
}

// Runs `state` over the channels in blocks of `block` frames, as the engine would.
template<class State>
void run(std::shared_ptr<State> const& state, planar<float>& x, int block, bool expected = true)
{
    test::render_in_blocks(x, block, [&](float** ch, int n, int frames) {
        audio::context ctx;
        ctx.channels = n;
        ctx.frames = frames;
        ctx.outputs = ch;
        // With counting off, equal totals would prove nothing, so each block insists on it first.
        ASSERT_TRUE(test::rt_allocations::counting);
        const auto before = test::rt_allocations::total();
        {
            test::real_time_scope rt;
            EXPECT_EQ(process(state, ctx), expected);
        }
        EXPECT_EQ(test::rt_allocations::total(), before);
    });
}

template<class State>
std::shared_ptr<State> prepared(audio::settings const& s)
{
    // The call finds prepare through the namespace of State, so one helper serves both effects.
    auto state = std::make_shared<State>();
    prepare(state, s);
    return state;
}

TEST(limiter_state, no_output_channel_leaves_buffers_untouched)
{
    auto state = prepared<limiter::processor_state>(settings_for(44100, 64));
    planar<float> x{ test::noise<float>(64, 1) };
    const auto before = x;
    test::render_in_blocks(x, 64, [&](float** ch, int, int frames) {
        audio::context ctx;
        // The outputs pointer still leads to real samples, so a write despite the zero count would
        // show up in x.
        ctx.channels = 0;
        ctx.frames = frames;
        ctx.outputs = ch;
        EXPECT_FALSE(process(state, ctx));
    });
    EXPECT_EQ(x, before);
}

TEST(limiter_state, single_channel_is_processed_as_both_sides)
{
    const auto s = settings_for(44100, 128);
    auto mono = prepared<limiter::processor_state>(s);
    auto stereo = prepared<limiter::processor_state>(s);
    // 15 dB lifts the 0.8 sine to about 4.5 before limiting, and both states must get the same
    // gain for their outputs to be comparable.
    for (auto* st : { mono.get(), stereo.get() })
        set_parameter(st->core, limiter::limiter_param_id::input_gain_db, 15);

    const auto in = test::sine<float>(220, 44100, 4410, 0.8);
    planar<float> one{ in };
    planar<float> two{ in, in };
    run(mono, one, 128);
    run(stereo, two, 128);
    EXPECT_EQ(one[0], two[1]);
}

TEST(limiter_state, blocks_longer_than_prepared_are_processed_whole)
{
    auto small = prepared<limiter::processor_state>(settings_for(48000, 100, 3));
    // The small state gets 4800 frames in a single call, 48 times what it was prepared for, while
    // this one is prepared for all of them.
    auto large = prepared<limiter::processor_state>(settings_for(48000, 4800, 3));
    planar<float> a{ test::noise<float>(4800, 1, 1.0),
                     test::noise<float>(4800, 2, 1.0),
                     test::noise<float>(4800, 3) };
    auto b = a;
    const auto third = a[2];
    run(small, a, 4800);
    run(large, b, 4800);
    EXPECT_EQ(a, b);
    // The limiter is stereo: a further channel is only delayed, like the others.
    const int latency = small->core.latency_frames();
    // This is 5 ms at 48 kHz: 0.005 * 48000 = 240. Output frame 240 is then input frame 0.
    EXPECT_EQ(latency, 240);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(a[2][i], i < latency ? 0.f : third[i - latency]) << "frame " << i;
}

TEST(eq_state, prepare_allocates_for_every_output_channel)
{
    auto state = prepared<eq::processor_state>(settings_for(44100, 512, 4));
    set_parameter(state->core, eq::eq_param_id::bell_1_in, 1);
    set_parameter(state->core, eq::eq_param_id::bell_1_gain_db, 12);
    planar<float> x(4, test::sine<float>(1000, 44100, 22050, 0.1));
    const auto in = x;
    run(state, x, 512);
    // The first quarter second is left out so that settling doesn't count; the rest holds 250
    // whole periods of the tone. No frequency is set for bell_1, so the 12 dB rely on a default
    // near 1000 Hz.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(
          test::to_db(test::rms(x[c], 11025, 11025) / test::rms(in[c], 11025, 11025)), 12.0, 0.05)
          << "channel " << c;
}

} // namespace
} // namespace zan::dsp
