#include "audio/processors/multi_buffer_reader.hpp"
#include "audio/rt_events.hpp"

#include "tests/audio/voices/voice_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

using namespace zan::audio;
using zan::audio::processors::multi_buffer_reader;
using zan::test::block_output;

namespace {

stereo_buffer level(float value, std::int64_t frames)
{
    auto b = zan::test::constant(value, frames, 44100);
    return {b, b};
}

} // namespace

TEST(multi_buffer_reader, voices_sound_together_and_add_into_the_output)
{
    auto pool = multi_buffer_reader<2>{};
    pool.prepare(zan::test::engine_settings(44100, 512));
    auto out = block_output{2, 512};
    auto ctx = out.context(44100, 512);
    pool.work(ctx, 0, 512);

    auto a = level(0.25f, 1000);
    auto b = level(0.5f, 100);
    EXPECT_TRUE(pool.add(a, 0, 1000, 1.0f, 0, 0, 0));
    EXPECT_TRUE(pool.add(b, 0, 100, 1.0f, 0, 0, 10));
    std::fill(out.channels[0].begin(), out.channels[0].end(), 1.f);
    EXPECT_EQ(pool.work(ctx, 0, 512), 512);
    EXPECT_FLOAT_EQ(out.channels[0][5], 1.25f);
    EXPECT_FLOAT_EQ(out.channels[0][50], 1.75f);
    EXPECT_FLOAT_EQ(out.channels[0][200], 1.25f);
}

TEST(multi_buffer_reader, a_stretch_beyond_the_pool_is_refused_with_a_warning)
{
    auto log = zan::test::log_capture{};
    auto pool = multi_buffer_reader<2>{};
    pool.prepare(zan::test::engine_settings(44100, 512));
    auto first = level(1.f, 44100);
    auto second = level(1.f, 44100);
    auto third = level(1.f, 44100);

    // Three preview requests in one batch: each fades out what plays.
    pool.soft_reset();
    EXPECT_TRUE(pool.add(first, 0, 44100, 1.0f, 0, 0, 0));
    pool.soft_reset();
    EXPECT_TRUE(pool.add(second, 0, 44100, 1.0f, 0, 0, 0));
    pool.soft_reset();
    EXPECT_FALSE(pool.add(third, 0, 44100, 1.0f, 0, 0, 0));
    // Counted on the real-time thread, logged by the next async cycle.
    EXPECT_EQ(log.count("full multi_buffer_reader!"), 0u);
    zan::audio::rt_events::log_pending();
    EXPECT_EQ(log.count("full multi_buffer_reader!"), 1u);

    // Both stretches fade out within the click ramp, and the pool falls silent.
    auto out = block_output{2, 512};
    auto ctx = out.context(44100, 512);
    EXPECT_EQ(pool.work(ctx, 0, 512), 176);
    out.clear();
    pool.work(ctx, 0, 512);
    EXPECT_TRUE(pool.voices()[0].finished());
    EXPECT_TRUE(pool.voices()[1].finished());
    // The refused buffer stayed with the caller; the replaced ones came back.
    EXPECT_EQ(third.frames(), 44100);
}
