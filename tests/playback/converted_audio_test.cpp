/*
 * Checks that audio whose sample rate differs from the device's is played from a copy converted
 * ahead of time. The model holds two cosines, one for each output side, so converted audio can be
 * compared with native audio rendered in the same blocks. A commit starts the conversion, wait()
 * lets it finish, and the player's converted cache then holds buffers at the configured rate, or
 * an error. Tests that listen to the result render only after that, from an emptied backend.
 */
#include "audio/processors/buffer_reader.hpp"
#include "playback/converted_audio.hpp"
#include "tests/playback/player_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zan::playback {
namespace {

using audio::processors::buffer_reader;

// A cosine of 441 Hz and amplitude 0.5 on both sides, so that a region
// starting on its first frame starts at full level.
audio::stereo_buffer cosine_at(int file_rate, double seconds)
{
    auto samples = std::vector<float>(static_cast<std::size_t>(seconds * file_rate));
    // The phase is computed from k rather than summed up, so both rates sample the same curve
    // without drift: at 44.1 kHz one period is exactly 100 samples.
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<float>(
          0.5 * std::cos(2.0 * std::numbers::pi * 441.0 * static_cast<double>(k) / file_rate));
    return audio::stereo_buffer::from_mono(
      { persist::array<float>(samples.begin(), samples.end()), file_rate });
}

// Track 1 plays audio 1 on the left, track 2 audio 2 on the right, each
// from 0 s to 3 s.
test::player_model side_by_side(audio::stereo_buffer left, audio::stereo_buffer right)
{
    auto a = test::arrangement_with_tracks({ 1, 2 });
    a.tracks = a.tracks.update(test::track_id_of(1), [](model::track t) {
        t.audio_outputs = { 0 };
        return t;
    });
    a.tracks = a.tracks.update(test::track_id_of(2), [](model::track t) {
        // Output -1 drops the left side, so output 1 carries audio 2 alone and the two sounds do
        // not mix.
        t.audio_outputs = { -1, 1 };
        return t;
    });
    auto m = test::model_of(a, {});
    m.cache = test::cache_of({ { 1, std::move(left) }, { 2, std::move(right) } });
    return m;
}

// The first frame above silence, -1 for none.
std::int64_t first_sound(std::vector<float> const& channel)
{
    for (std::size_t k = 0; k < channel.size(); ++k)
        if (std::abs(channel[k]) > 1e-6f)
            return static_cast<std::int64_t>(k);
    return -1;
}

audio::stereo_buffer const* played(test::player_fixture const& fx, std::uint64_t audio)
{
    return model::find_audio(fx.player.converted.cache.get(),
                             test::id<model::audio_file_id>(audio));
}

TEST(converted_audio, audio_at_another_rate_plays_converted_once_at_its_pitch_level_and_start)
{
    auto fx =
      test::player_fixture{ side_by_side(cosine_at(44100, 4.0), cosine_at(test::rate, 4.0)) };
    // Taken before the commit, so that the equality at the end shows playback reading the finished
    // copy without running the reader's own converter.
    auto const calls = buffer_reader::converter_calls();
    fx.eng.commit();
    // Until converted, the 44.1 kHz audio counts as missing.
    EXPECT_EQ(played(fx, 1), nullptr);
    // Audio already at the device's rate is the store's own buffer, compared by address, not a
    // copy.
    EXPECT_EQ(played(fx, 2), model::find_audio(fx.store->cache, test::id<model::audio_file_id>(2)));
    fx.player.converted.wait();
    ASSERT_NE(played(fx, 1), nullptr);
    EXPECT_EQ(played(fx, 1)->left.sample_rate, test::rate);
    // 4 s are 176400 frames in the file and 192000 at 48 kHz.
    EXPECT_EQ(played(fx, 1)->frames(), 4 * test::rate);
    // The cache itself keeps the file's own audio.
    EXPECT_EQ(
      model::find_audio(fx.store->cache, test::id<model::audio_file_id>(1))->left.sample_rate,
      44100);

    fx.backend.clear_rendered();
    fx.player.play(false);
    fx.run(2 * test::rate / 512);
    auto const& converted = fx.backend.rendered()[0];
    auto const& native = fx.backend.rendered()[1];
    // The native side tells where sound begins in the rendered blocks, so the test assumes no
    // fixed start and holds the converted side to the same frame.
    auto const start = first_sound(native);
    ASSERT_GE(start, 0);
    EXPECT_EQ(first_sound(converted), start);
    // Past the converter's first few frames, which settle from silence.
    EXPECT_GT(converted[static_cast<std::size_t>(start)], 0.4f);
    // The tolerance also catches a shift in time: one frame at 48 kHz changes this cosine by up to
    // 0.5 * 2 pi * 441 / 48000, about 0.029.
    for (auto k = static_cast<std::size_t>(start) + 32; k < native.size(); ++k)
        ASSERT_NEAR(converted[k], native[k], 2e-3) << k - static_cast<std::size_t>(start);
    EXPECT_EQ(buffer_reader::converter_calls(), calls);
}

TEST(converted_audio, a_rate_change_converts_again_for_the_new_rate)
{
    auto fx =
      test::player_fixture{ side_by_side(cosine_at(44100, 1.0), cosine_at(test::rate, 1.0)) };
    fx.eng.commit();
    fx.player.converted.wait();
    ASSERT_NE(played(fx, 1), nullptr);

    auto faster = *fx.config;
    faster.sample_rate = 96000;
    fx.config.set(faster);
    // Audio 2 matched the old rate and was used as it was; at 96 kHz it needs converting too, so
    // both are missing until wait().
    fx.eng.commit();
    EXPECT_EQ(played(fx, 1), nullptr);
    EXPECT_EQ(played(fx, 2), nullptr);
    fx.player.converted.wait();
    for (std::uint64_t k : { 1, 2 }) {
        ASSERT_NE(played(fx, k), nullptr) << k;
        EXPECT_EQ(played(fx, k)->left.sample_rate, 96000) << k;
        EXPECT_EQ(played(fx, k)->frames(), 96000) << k;
    }
}

TEST(converted_audio, audio_that_cannot_be_converted_stays_silent_with_an_error)
{
    // 1 Hz to 48 kHz is beyond any converter's ratio.
    auto log = zan::test::log_capture{};
    auto odd = cosine_at(test::rate, 1.0);
    // Only the label changes: 48000 samples now claim a rate of 1 Hz, which asks for a ratio of
    // 48000.
    odd.left.sample_rate = odd.right.sample_rate = 1;
    auto fx = test::player_fixture{ side_by_side(odd, cosine_at(test::rate, 1.0)) };
    fx.eng.commit();
    fx.player.converted.wait();
    // A failure leaves an entry that holds the error, so the entry itself is looked up and not its
    // audio.
    auto const* entry =
      fx.player.converted.cache.get().entries.find(test::id<model::audio_file_id>(1));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(std::holds_alternative<model::audio_data_error>(entry->data));
    EXPECT_TRUE(log.contains(
      "audio conversion failed: could not convert to 48000 Hz: sample rate converter error: "
      "ratio out of range"));

    fx.backend.clear_rendered();
    fx.player.play(false);
    fx.run(8);
    EXPECT_EQ(first_sound(fx.backend.rendered()[0]), -1);
    // The other track still sounds: one failed conversion does not silence the player.
    EXPECT_GE(first_sound(fx.backend.rendered()[1]), 0);
}

} // namespace
} // namespace zan::playback
