#include "audio/processors/multi_buffer_reader.hpp"
#include "audio/rt_events.hpp"

#include "tests/audio/voices/voice_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace zan::audio;
using zan::audio::processors::multi_buffer_reader;
using zan::test::block_output;

namespace {

stereo_buffer level(float value, std::int64_t frames)
{
    auto b = zan::test::constant(value, frames, 44100);
    return { b, b };
}

} // namespace

TEST(multi_buffer_reader, voices_sound_together_and_add_into_the_output)
{
    auto pool = multi_buffer_reader<2>{};
    pool.prepare(zan::test::engine_settings(44100, 512));
    auto out = block_output{ 2, 512 };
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
    auto out = block_output{ 2, 512 };
    auto ctx = out.context(44100, 512);
    EXPECT_EQ(pool.work(ctx, 0, 512), 176);
    out.clear();
    pool.work(ctx, 0, 512);
    EXPECT_TRUE(pool.voices()[0].finished());
    EXPECT_TRUE(pool.voices()[1].finished());
    // The refused buffer stayed with the caller; the replaced ones came back.
    EXPECT_EQ(third.frames(), 44100);
}

// Voices that only copy add themselves straight into the output; the samples
// must stay those of a voice played into a cleared block of its own and mixed
// in, bit for bit: a fading voice, a steady one waiting for its start, and an
// output holding negative zeros.
TEST(multi_buffer_reader, voices_adding_in_place_keep_the_samples_of_a_cleared_block)
{
    constexpr int rate = 44100;
    constexpr std::int64_t block = 128;
    auto const settings = zan::test::engine_settings(rate, block);
    auto sound = [](float scale) {
        auto b = zan::test::constant(0.f, 2000, rate);
        auto samples = std::vector<float>(2000);
        for (std::size_t k = 0; k < samples.size(); ++k)
            samples[k] = scale * static_cast<float>(std::sin(0.031 * static_cast<double>(k)));
        b.samples = zan::persist::array<float>(samples.begin(), samples.end());
        return stereo_buffer{ b, b };
    };
    struct stretch
    {
        float gain;
        double fade_in;
        double fade_out;
        std::int64_t offset;
    };
    stretch const stretches[] = { { 0.7f, 0.003, 0.004, 0 }, { 0.45f, 0.0, 0.0, 37 } };

    auto pool = multi_buffer_reader<2>{};
    pool.prepare(settings);
    processors::buffer_reader alone[2];
    for (std::size_t k = 0; k < 2; ++k) {
        auto const& s = stretches[k];
        alone[k].prepare(settings);
        auto a = sound(static_cast<float>(k + 1) * 0.3f);
        auto b = a;
        ASSERT_TRUE(pool.add(a, 10, 1500, s.gain, s.fade_in, s.fade_out, s.offset));
        alone[k].set(b, 10, 1500, s.gain, s.fade_in, s.fade_out, s.offset);
    }
    auto out = block_output{ 2, block };
    auto expected = block_output{ 2, block };
    auto own = block_output{ 2, block };
    for (int n = 0; n < 14; ++n) {
        for (std::int64_t f = 0; f < block; ++f)
            for (int ch = 0; ch < 2; ++ch)
                out.channels[ch][f] = expected.channels[ch][f] = f % 3 == 0 ? -0.f : 0.01f * ch;
        std::int64_t const covered = pool.work(out.context(rate, block), 0, block);
        auto reference = std::int64_t{ 0 };
        for (auto& voice : alone) {
            own.clear();
            std::int64_t const r = voice.work(own.context(rate, block), 0, block);
            for (int ch = 0; ch < 2; ++ch)
                for (std::int64_t f = 0; f < r; ++f)
                    expected.channels[ch][f] += own.channels[ch][f];
            reference = std::max(reference, r);
        }
        ASSERT_EQ(covered, reference) << n;
        for (int ch = 0; ch < 2; ++ch)
            for (std::int64_t f = 0; f < block; ++f)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out.channels[ch][f]),
                          std::bit_cast<std::uint32_t>(expected.channels[ch][f]))
                  << n << " " << ch << " " << f;
    }
}
