/*
 * Renders a short arrangement through the player into a WAV file and reads the file back to find
 * the frame at which each channel first sounds. Each track goes to a channel of its own, so the
 * first sound of a channel gives the onset of one track. The player's event loop and store are
 * driven by hand between blocks.
 */
#include "audio/offline_io.hpp"
#include "playback/arrangement_player.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/playback/player_fixture.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace zan::playback {
namespace {

using test::player_model;
using test::track_id_of;

// A constant level is above silence from its first frame, so the first sound found is the exact
// start of the region.
audio::stereo_buffer level_audio(std::int64_t frames, float value)
{
    auto samples = std::vector<float>(static_cast<std::size_t>(frames), value);
    auto b = audio::buffer{ persist::array<float>(samples.begin(), samples.end()), test::rate };
    return audio::stereo_buffer::from_mono(b);
}

// The first frame of a channel of an interleaved stereo file above silence.
std::int64_t first_sound(std::vector<float> const& interleaved, int channel)
{
    // The bound needs both samples of a frame, so an empty vector gives -1, as a silent channel
    // does.
    for (std::size_t f = 0; 2 * f + 1 < interleaved.size(); ++f)
        if (std::abs(interleaved[2 * f + static_cast<std::size_t>(channel)]) > 1e-6f)
            return static_cast<std::int64_t>(f);
    return -1;
}

TEST(player_offline, each_tone_sounds_from_its_timeline_position_after_the_limiter_look_ahead)
{
    auto const dir = zan::test::temp_folder{};
    auto const path = dir.file("render.wav");
    auto wanted = test::block_settings();
    wanted.device = path;
    wanted.bit_depth = 32;
    flux::state<audio::settings, flux::automatic_tag> config{ wanted };
    audio::offline_io io;
    audio::engine eng{ io, config, audio::engine::log_error };

    // Track 1 at beat 1 (0.5 s) on the left, track 2 at beat 3 (1.5 s) on
    // the right.
    auto a = test::arrangement_with_tracks({ 1, 2 });
    a.sections = a.sections.update(model::test::id<model::section_id>(1), [](model::section s) {
        s.regions = s.regions.update(track_id_of(1), [](model::lane l) {
            return l.update(0, [](model::region r) {
                r.start_time = 1.0;
                r.duration_raw = 0.5;
                return r;
            });
        });
        s.regions = s.regions.update(track_id_of(2), [](model::lane l) {
            return l.update(0, [](model::region r) {
                r.start_time = 3.0;
                r.duration_raw = 0.5;
                return r;
            });
        });
        return s;
    });
    a.tracks = a.tracks.update(track_id_of(1), [](model::track t) {
        t.audio_outputs = { 0 };
        return t;
    });
    // If track 1 leaked into the right channel, that channel would first sound at 0.5 s and not at
    // 1.5 s.
    a.tracks = a.tracks.update(track_id_of(2), [](model::track t) {
        t.audio_outputs = { -1, 1 };
        return t;
    });
    auto m = test::model_of(a, {});
    m.cache = test::cache_of(
      { { 1, level_audio(test::rate, 0.25f) }, { 2, level_audio(test::rate, 0.25f) } });
    auto h = test::player_store{ eng, m };

    // Play comes before the first block, so timeline position 0 falls on frame 0 of the file,
    // before the limiter's delay.
    h.player.play(false);
    eng.start();
    // 96000 / 512 gives 187 whole blocks, or 95744 frames, well past the later onset at 72240.
    for (int k = 0; k < 2 * test::rate / 512; ++k) {
        eng.step(512);
        h.loop.run();
        h.store.step();
    }
    eng.finish();

    auto info = SF_INFO{};
    auto* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    auto samples = std::vector<float>(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    ASSERT_EQ(info.channels, 2);

    // The limiter delays everything by round(0.005 * 48000) frames.
    auto const look_ahead = 240;
    EXPECT_EQ(first_sound(samples, 0), test::rate / 2 + look_ahead);
    EXPECT_EQ(first_sound(samples, 1), test::rate * 3 / 2 + look_ahead);
}

} // namespace
} // namespace zan::playback
