#include "dsp/eq/processor_state.hpp"
#include "dsp/limiter/processor_state.hpp"
#include "tests/dsp/allocation_counter.hpp"
#include "tests/dsp/render.hpp"

#include <gtest/gtest.h>

namespace zan::dsp {
namespace {

using test::planar;

std::vector<float*> pointers(planar<float>& x)
{
    std::vector<float*> out;
    for (auto& ch : x)
        out.push_back(ch.data());
    return out;
}

TEST(limiter_state, no_output_channel_leaves_buffers_untouched)
{
    limiter::processor_state state;
    limiter::prepare_for(state, 44100, 64);
    planar<float> x{ test::noise<float>(64, 1) };
    const auto before = x;
    auto p = pointers(x);
    EXPECT_FALSE(limiter::process_channels(state, p.data(), 0, 64));
    EXPECT_EQ(x, before);
}

TEST(limiter_state, single_channel_is_processed_as_both_sides)
{
    const double sr = 44100;
    limiter::processor_state mono;
    limiter::prepare_for(mono, sr, 128);
    limiter::processor_state stereo;
    limiter::prepare_for(stereo, sr, 128);
    for (auto* s : { &mono, &stereo })
        set_parameter(s->core, limiter::limiter_param_id::input_gain_db, 15);

    const auto in = test::sine<float>(220, sr, 4410, 0.8);
    planar<float> one{ in };
    planar<float> two{ in, in };
    test::render_in_blocks(one, 128, [&](float** ch, int n, int frames) {
        EXPECT_TRUE(limiter::process_channels(mono, ch, n, frames));
    });
    test::render_in_blocks(two, 128, [&](float** ch, int n, int frames) {
        limiter::process_channels(stereo, ch, n, frames);
    });
    EXPECT_EQ(one[0], two[1]);
}

TEST(limiter_state, blocks_longer_than_prepared_are_processed_whole)
{
    const double sr = 48000;
    limiter::processor_state small;
    limiter::prepare_for(small, sr, 100);
    limiter::processor_state large;
    limiter::prepare_for(large, sr, 4800);
    planar<float> a{ test::noise<float>(4800, 1, 1.0), test::noise<float>(4800, 2, 1.0),
                     test::noise<float>(4800, 3) };
    auto b = a;
    const auto third = a[2];
    auto pa = pointers(a);
    auto pb = pointers(b);
    limiter::process_channels(small, pa.data(), 3, 4800);
    limiter::process_channels(large, pb.data(), 3, 4800);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[2], third); // the limiter is stereo: further channels pass untouched
}

TEST(eq_state, prepare_allocates_for_every_output_channel)
{
    eq::processor_state state;
    eq::prepare_for(state, 44100, 4);
    set_parameter(state.core, eq::eq_param_id::bell_1_in, 1);
    set_parameter(state.core, eq::eq_param_id::bell_1_gain_db, 12);
    planar<float> x(4, test::sine<float>(1000, 44100, 22050, 0.1));
    const auto in = x;
    test::render_in_blocks(x, 512, [&](float** ch, int n, int frames) {
        test::allocation_counter counter;
        EXPECT_TRUE(eq::process_channels(state, ch, n, frames));
        EXPECT_EQ(counter.count(), 0);
    });
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(test::to_db(test::rms(x[c], 11025, 11025) / test::rms(in[c], 11025, 11025)),
                    12.0, 0.05)
            << "channel " << c;
}

} // namespace
} // namespace zan::dsp
