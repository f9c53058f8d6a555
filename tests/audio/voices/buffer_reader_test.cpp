/*
 * Drives a buffer_reader directly, without an engine: a test prepares a voice with settings, sets
 * a stretch of a buffer on it and calls work block by block, then checks samples, returned frame
 * counts and the voice's own state. Settings go in before the stretch, since they give the rate
 * and block size it is played at. Many expected levels rest on the click ramp, 4 ms or 176 whole
 * frames at 44100 Hz, and converted lengths on the engine's rate divided by the buffer's.
 */
#include "audio/processors/buffer_reader.hpp"

#include "tests/audio/voices/voice_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zan::audio;
using zan::audio::processors::buffer_reader;
using zan::audio::processors::voice_rates;
using zan::test::block_output;
using zan::test::engine_settings;

TEST(buffer_reader, a_buffer_at_another_rate_goes_through_the_converter)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 512));
    auto in = stereo_buffer{ zan::test::constant(0.5f, 48000, 48000),
                             zan::test::constant(-0.5f, 48000, 48000) };
    voice.set(in, 0, 48000, 1.0f, 0, 0, 0);
    EXPECT_TRUE(voice.resampling());
    // Output frames per source frame: 44100 / 48000 = 0.91875, so 48000 source frames come out as
    // about 44100.
    EXPECT_DOUBLE_EQ(voice.ratio(), 0.91875);

    auto out = block_output{ 2, 512 };
    auto ctx = out.context(44100, 512);
    std::int64_t total = 0;
    // The guard keeps a voice that never finishes from hanging the test; 44100 frames take about
    // 87 blocks of 512, well below 200.
    for (int guard = 0; guard < 200 && !voice.finished(); ++guard) {
        out.clear();
        total += voice.work(ctx, 0, 512);
    }
    EXPECT_TRUE(voice.finished());
    EXPECT_NEAR(static_cast<double>(total), 44100, 64);
    // The converter passes a constant level once it has settled.
    auto steady = stereo_buffer{ zan::test::constant(0.5f, 48000, 48000),
                                 zan::test::constant(-0.5f, 48000, 48000) };
    // The finished voice takes a second stretch without another prepare.
    voice.set(steady, 0, 48000, 1.0f, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        out.clear();
        voice.work(ctx, 0, 512);
    }
    // Only the fourth block is left in the output, so this frame lies 3 * 512 + 300 = 1836 frames
    // into the stretch. The opposite signs would reveal swapped channels.
    EXPECT_NEAR(out.channels[0][300], 0.5f, 1e-3);
    EXPECT_NEAR(out.channels[1][300], -0.5f, 1e-3);
}

TEST(buffer_reader, a_buffer_at_the_engine_rate_is_copied_sample_for_sample_from_its_first_frame)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 1024));
    auto source = zan::test::counting(2000, 44100);
    auto in = stereo_buffer{ source, source };
    voice.set(in, 0, 2000, 1.0f, 0, 0, 0);
    EXPECT_FALSE(voice.resampling());

    auto out = block_output{ 2, 1024 };
    auto ctx = out.context(44100, 1024);
    ASSERT_EQ(voice.work(ctx, 0, 1024), 1024);
    // A stretch that starts on its first frame keeps its attack.
    for (int f = 0; f < 1024; ++f) {
        // The first sample is 0.001 and neighbouring ones differ, so a ramp or a shift by one
        // frame would fail here.
        ASSERT_EQ(out.channels[0][f], source.samples[f]) << f;
        ASSERT_EQ(out.channels[1][f], out.channels[0][f]) << f;
    }
    out.clear();
    // The last 976 frames fill indices 0 to 975; index 976 keeps the zero written by clear.
    EXPECT_EQ(voice.work(ctx, 0, 1024), 2000 - 1024);
    EXPECT_TRUE(voice.finished());
    EXPECT_EQ(out.channels[0][975], source.samples[1999]);
    EXPECT_EQ(out.channels[0][976], 0.f);
}

// Frames a voice produces until it finishes, in blocks of 512.
std::int64_t frames_until_finished(buffer_reader& voice, int rate)
{
    auto out = block_output{ 2, 512 };
    auto ctx = out.context(rate, 512);
    std::int64_t total = 0;
    // 400 blocks cover 204800 frames, far more than the stretches used here, so hitting the guard
    // shows up as a wrong total.
    for (int guard = 0; guard < 400 && !voice.finished(); ++guard) {
        out.clear();
        total += voice.work(ctx, 0, 512);
    }
    return total;
}

TEST(buffer_reader, a_voice_for_the_engine_rate_converts_only_a_stretch_a_rate_change_left_it_in)
{
    // Handed audio at another rate, it plays frame for frame.
    auto handed = buffer_reader{ voice_rates::engine };
    handed.prepare(engine_settings(44100, 512));
    auto other = stereo_buffer{ zan::test::constant(0.5f, 48000, 48000),
                                zan::test::constant(0.5f, 48000, 48000) };
    handed.set(other, 0, 48000, 1.0f, 0, 0, 0);
    EXPECT_FALSE(handed.resampling());
    EXPECT_DOUBLE_EQ(handed.ratio(), 1.0);
    // At ratio 1 each source frame gives one output frame, so the count is exact and needs no
    // tolerance.
    EXPECT_EQ(frames_until_finished(handed, 44100), 48000);

    // The engine's rate changes in the middle of a stretch: the rest of it is
    // converted, as a voice for any rate would.
    auto left = buffer_reader{ voice_rates::engine };
    left.prepare(engine_settings(48000, 512));
    auto in = stereo_buffer{ zan::test::constant(0.5f, 48000, 48000),
                             zan::test::constant(0.5f, 48000, 48000) };
    left.set(in, 0, 48000, 1.0f, 0, 0, 0);
    EXPECT_FALSE(left.resampling());
    auto out = block_output{ 2, 512 };
    auto ctx = out.context(48000, 512);
    // Two full blocks at ratio 1 use up 1024 source frames before the rate changes.
    auto const before = left.work(ctx, 0, 512) + left.work(ctx, 0, 512);
    // Preparing again in mid-stretch keeps the buffer and the position; only the ratio for what
    // remains changes.
    left.prepare(engine_settings(44100, 512));
    EXPECT_TRUE(left.resampling());
    EXPECT_DOUBLE_EQ(left.ratio(), 0.91875);
    // 48000 - 1024 = 46976 source frames remain, which convert to about 43159 at the new rate.
    EXPECT_NEAR(
      static_cast<double>(frames_until_finished(left, 44100)), (48000 - before) * 0.91875, 64);
}

// What a voice sounds over `blocks` blocks, from output frame `from` on.
std::vector<float> sounded(buffer_reader& voice, std::int64_t block, int blocks, std::int64_t from)
{
    auto out = block_output{ 1, block };
    auto ctx = out.context(44100, block);
    auto heard = std::vector<float>{};
    for (int i = 0; i < blocks; ++i) {
        out.clear();
        voice.work(ctx, 0, block);
        heard.insert(heard.end(), out.channels[0].begin(), out.channels[0].end());
    }
    // The cut moves an iterator, so from may be at most blocks * block.
    return { heard.begin() + from, heard.end() };
}

TEST(buffer_reader, only_a_stretch_entered_part_way_ramps_in_over_its_first_sounding_frames)
{
    // Whatever came before (a reset, a long wait, blocks of any size), a
    // clean start is at full level and an entry part of the way rises over
    // 176 sounding frames.
    for (std::int64_t block : { 64, 256, 8192 }) {
        // These cover a start at once, one within the first blocks, one many small blocks later,
        // and an entry 441 frames into the buffer.
        for (std::int64_t offset : { 0, 100, 3783, -441 }) {
            SCOPED_TRACE(testing::Message() << block << " frames, offset " << offset);
            auto voice = buffer_reader{};
            voice.prepare(engine_settings(44100, block, 1));
            auto earlier = stereo_buffer{ zan::test::constant(1.f, 44100, 44100),
                                          zan::test::constant(1.f, 44100, 44100) };
            // This entry 100 frames in would ramp, and the reset below would fade it, but no block
            // is worked in between. The next set has to drop both, or a clean start would not be
            // at full level.
            voice.set(earlier, 0, 44100, 1.0f, 0, 0, -100);
            voice.soft_reset();
            auto in = stereo_buffer{ zan::test::constant(1.f, 44100, 44100),
                                     zan::test::constant(1.f, 44100, 44100) };
            voice.set(in, 0, 44100, 1.0f, 0, 0, offset);

            // One block more than 8192 frames leaves plenty after the longest wait: 129 blocks of
            // 64 are 8256 frames, less 3783 gives 4473. A negative offset has no wait to cut off,
            // hence the max with 0.
            auto heard = sounded(
              voice, block, static_cast<int>(8192 / block) + 1, std::max<std::int64_t>(offset, 0));
            ASSERT_GT(heard.size(), 200u);
            if (offset >= 0) {
                EXPECT_EQ(heard[0], 1.f);
                continue;
            }
            // The ramp counts sounding frames: 0 / 176 at the first, 88 / 176 = 0.5 halfway, and
            // full level from frame 176.
            EXPECT_EQ(heard[0], 0.f);
            EXPECT_NEAR(heard[88], 0.5f, 1e-5);
            EXPECT_EQ(heard[176], 1.f);
        }
    }
}

TEST(buffer_reader, a_reset_while_ramping_in_fades_out_from_the_level_reached)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 88, 1));
    auto in = stereo_buffer{ zan::test::constant(1.f, 44100, 44100),
                             zan::test::constant(1.f, 44100, 44100) };
    // Entering 441 frames in starts the 176-frame ramp, and a block of 88 frames stops exactly
    // halfway up.
    voice.set(in, 0, 44100, 1.0f, 0, 0, -441);
    auto out = block_output{ 1, 88 };
    auto ctx = out.context(44100, 88);
    voice.work(ctx, 0, 88);
    EXPECT_NEAR(out.channels[0][87], 87.f / 176, 1e-5);

    voice.soft_reset();
    out.clear();
    // From level 0.5 the way down takes only 88 frames at the ramp's slope. A fade from full level
    // would jump to 1 and last 176.
    EXPECT_EQ(voice.work(ctx, 0, 88), 88);
    EXPECT_NEAR(out.channels[0][0], 0.5f, 1e-5);
    EXPECT_NEAR(out.channels[0][87], 1.f / 176, 1e-5);
    EXPECT_TRUE(voice.finished());
}

TEST(buffer_reader, a_positive_offset_delays_the_start_across_blocks)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 64));
    auto out = block_output{ 2, 64 };
    auto ctx = out.context(44100, 64);
    // Blocks worked before the stretch is set must not count towards its offset.
    for (int i = 0; i < 3; ++i)
        voice.work(ctx, 0, 64);

    auto in =
      stereo_buffer{ zan::test::constant(1.f, 1000, 44100), zan::test::constant(1.f, 1000, 44100) };
    voice.set(in, 0, 1000, 1.0f, 0, 0, 100);
    EXPECT_EQ(voice.work(ctx, 0, 64), 0);
    EXPECT_EQ(out.channels[0][63], 0.f);
    // The start falls on frame 100 - 64 = 36 of this block. The returned count reaches to the last
    // frame sounded, so it includes the 36 silent frames in front.
    EXPECT_EQ(voice.work(ctx, 0, 64), 64);
    EXPECT_EQ(out.channels[0][35], 0.f);
    EXPECT_EQ(out.channels[0][36], 1.f);
    EXPECT_EQ(out.channels[0][63], 1.f);
    // The position counts source frames played, without the wait: 64 - 36 = 28.
    EXPECT_EQ(voice.position(), 28);
}

TEST(buffer_reader, a_negative_offset_skips_what_lies_in_the_past)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 64));
    auto in = stereo_buffer{ zan::test::constant(1.f, 44100, 44100),
                             zan::test::constant(1.f, 44100, 44100) };
    voice.set(in, 0, 44100, 1.0f, 1.0, 1.0, -441);
    EXPECT_EQ(voice.position(), 441);
    EXPECT_EQ(voice.delay(), 0);
    // Both fades last one second, 44100 frames, the whole stretch. The skipped 441 frames count as
    // elapsed, so the levels are 0.01 up the fade-in and 0.99 on the fade-out.
    EXPECT_NEAR(voice.fade_in_level(), 441.0 / 44100, 1e-12);
    EXPECT_NEAR(voice.fade_out_level(), 1.0 - 441.0 / 44100, 1e-12);

    // Past the end, nothing is left to play.
    auto late =
      stereo_buffer{ zan::test::constant(1.f, 100, 44100), zan::test::constant(1.f, 100, 44100) };
    // Skipping 441 frames of a 100-frame stretch stops at its end instead of running past it.
    voice.set(late, 0, 100, 1.0f, 0, 0, -441);
    EXPECT_EQ(voice.position(), 100);
    EXPECT_TRUE(voice.finished());
}

TEST(buffer_reader, a_fade_out_longer_than_the_stretch_starts_part_way_down)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 4096));
    auto out = block_output{ 2, 4096 };
    auto ctx = out.context(44100, 4096);
    voice.work(ctx, 0, 4096);

    auto in = stereo_buffer{ zan::test::constant(1.f, 44100, 44100),
                             zan::test::constant(1.f, 44100, 44100) };
    // The fade-out needs 44100 frames but the stretch has 22050, so it starts at 22050 / 44100 =
    // 0.5 and still ends near zero.
    voice.set(in, 0, 22050, 1.0f, 0, 1.0, 0);
    auto played = std::vector<float>{};
    for (int i = 0; i < 6; ++i) {
        out.clear();
        // The sixth block returns only 22050 - 5 * 4096 = 1570 frames; keeping just n leaves the
        // cleared tail out of the comparison.
        auto n = voice.work(ctx, 0, 4096);
        played.insert(played.end(), out.channels[0].begin(), out.channels[0].begin() + n);
    }
    ASSERT_EQ(played.size(), 22050u);
    EXPECT_FLOAT_EQ(played[0], 0.5f);
    EXPECT_NEAR(played[11025], 0.25f, 1e-5);
    EXPECT_NEAR(played[22049], 1.f / 44100, 1e-5);
    for (std::size_t f = 1; f < played.size(); ++f)
        ASSERT_LT(played[f], played[f - 1]) << f;
}

TEST(buffer_reader, a_mono_device_gets_the_left_channel)
{
    // The first rate takes the copying path and the second the converter; both have to pick the
    // same channel.
    for (int rate : { 44100, 48000 }) {
        auto voice = buffer_reader{};
        voice.prepare(engine_settings(44100, 1024, 1));
        // With opposite levels a mix of both channels would give 0 and the right one -0.5, so 0.5
        // can only come from the left.
        auto in = stereo_buffer{ zan::test::constant(0.5f, 4000, rate),
                                 zan::test::constant(-0.5f, 4000, rate) };
        voice.set(in, 0, 4000, 1.0f, 0, 0, 0);
        auto out = block_output{ 1, 1024 };
        auto ctx = out.context(44100, 1024);
        // The first block lets the converter settle before a level is compared.
        voice.work(ctx, 0, 1024);
        out.clear();
        ASSERT_GT(voice.work(ctx, 0, 1024), 0);
        EXPECT_NEAR(out.channels[0][500], 0.5f, 1e-3) << rate;
    }
}

TEST(buffer_reader, a_soft_reset_fades_out_over_the_click_ramp_and_ends)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 256));
    auto out = block_output{ 2, 256 };
    auto ctx = out.context(44100, 256);
    auto in = stereo_buffer{ zan::test::constant(1.f, 44100, 44100),
                             zan::test::constant(1.f, 44100, 44100) };
    voice.set(in, 0, 44100, 1.0f, 0, 0, 0);
    voice.work(ctx, 0, 256);
    out.clear();

    voice.soft_reset();
    // The reset moves the end of the stretch closer, here from 44100 to 256 + 176 = 432.
    EXPECT_EQ(voice.end(), voice.position() + 176);
    EXPECT_EQ(voice.work(ctx, 0, 256), 176);
    EXPECT_FLOAT_EQ(out.channels[0][0], 1.f);
    EXPECT_NEAR(out.channels[0][88], 0.5f, 1e-5);
    EXPECT_EQ(out.channels[0][176], 0.f);
    EXPECT_TRUE(voice.finished());

    // Near the end of a short stretch the reset does not lengthen it.
    auto shorter =
      stereo_buffer{ zan::test::constant(1.f, 300, 44100), zan::test::constant(1.f, 300, 44100) };
    voice.set(shorter, 0, 300, 1.0f, 0, 0, 0);
    voice.work(ctx, 0, 256);
    voice.soft_reset();
    // Only 44 frames are left after the first block, so the end stays at 300 and does not move out
    // to 256 + 176 = 432.
    EXPECT_EQ(voice.end(), 300);
}

TEST(buffer_reader, a_soft_reset_during_the_wait_for_a_start_ends_the_voice_unheard)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 64));
    auto out = block_output{ 2, 64 };
    auto ctx = out.context(44100, 64);
    auto in =
      stereo_buffer{ zan::test::constant(1.f, 1000, 44100), zan::test::constant(1.f, 1000, 44100) };
    voice.set(in, 0, 1000, 1.0f, 0, 0, 100);
    EXPECT_EQ(voice.work(ctx, 0, 64), 0);

    // Nothing has sounded yet, so there is nothing to fade and the voice ends at once.
    voice.soft_reset();
    EXPECT_TRUE(voice.finished());
    // The start was 36 frames away; four blocks run well past it to show that it no longer
    // happens.
    for (int i = 0; i < 4; ++i) {
        out.clear();
        EXPECT_EQ(voice.work(ctx, 0, 64), 0);
        EXPECT_EQ(out.channels[0][63], 0.f);
    }
}

TEST(buffer_reader, audio_without_a_rate_plays_without_fades_and_never_turns_to_nan)
{
    auto voice = buffer_reader{};
    voice.prepare(engine_settings(44100, 512));
    auto in =
      stereo_buffer{ zan::test::constant(0.5f, 1000, 0), zan::test::constant(0.5f, 1000, 0) };
    // Fades are given in seconds, which amount to no frames at rate 0; a level divided by that
    // length would be NaN.
    voice.set(in, 0, 1000, 1.0f, 0.5, 0.5, 0);
    auto out = block_output{ 2, 512 };
    auto ctx = out.context(44100, 512);
    for (int i = 0; i < 2; ++i) {
        out.clear();
        voice.work(ctx, 0, 512);
        for (auto const s : out.channels[0])
            ASSERT_TRUE(std::isfinite(s));
        // A half-second fade-in counted at the engine's rate would still be close to silent at
        // frame 100, so full level shows that no fade is applied.
        EXPECT_EQ(out.channels[0][100], 0.5f);
    }
}
