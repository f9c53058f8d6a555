#include "audio/processors/buffer_player.hpp"

#include "audio/audio_file.hpp"
#include "audio/engine.hpp"
#include "audio/offline_io.hpp"
#include "lib/flux/state.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/audio/voices/voice_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace zan::audio;
using zan::audio::processors::buffer_player;

namespace {

// The preview on an engine that renders into a float file, so that what was
// heard can be read back.
struct preview_fixture
{
    zan::test::temp_folder dir;
    std::string path = dir.file("preview.wav");
    zan::flux::state<settings, zan::flux::automatic_tag> config{ [this] {
        auto s = zan::test::engine_settings(44100, 64);
        s.device = path;
        s.bit_depth = 32;
        return s;
    }() };
    offline_io backend;
    engine eng{ backend, config, engine::log_error };
    std::optional<buffer_player> player{ std::in_place, eng };
    std::int64_t rendered = 0;

    preview_fixture() { eng.start(); }

    void step(std::int64_t frames)
    {
        eng.step(frames);
        rendered += frames;
    }

    // A play reaches the audio thread a block or two after it was committed.
    // Steps block by block until it sounds; returns the frame where that block
    // began.
    std::int64_t until_playing()
    {
        for (int i = 0; i < 16; ++i) {
            step(64);
            if (player->playing.get())
                return rendered - 64;
        }
        ADD_FAILURE() << "never played";
        return rendered;
    }

    void until_silent()
    {
        for (int i = 0; i < 16 && player->playing.get(); ++i)
            step(64);
        EXPECT_FALSE(player->playing.get());
    }

    // The rendered output, once the engine has stopped.
    stereo_buffer heard()
    {
        player.reset();
        eng.stop();
        return load_file(path);
    }
};

stereo_buffer ones(std::int64_t frames)
{
    auto b = zan::test::constant(1.f, frames, 44100);
    return { b, b };
}

} // namespace

TEST(buffer_player, plays_a_buffer_and_publishes_where_it_is)
{
    auto fx = preview_fixture{};
    auto sound =
      stereo_buffer{ zan::test::counting(1000, 44100), zan::test::counting(1000, 44100) };
    fx.player->play(sound);
    fx.eng.commit();
    EXPECT_EQ(fx.player->buffer.get(), sound);
    EXPECT_EQ(fx.player->position.get(), 0u);

    auto began = fx.until_playing();
    EXPECT_EQ(fx.player->position.get(), 64u);
    fx.step(1000);
    EXPECT_FALSE(fx.player->playing.get());
    EXPECT_EQ(fx.player->position.get(), 0u);

    auto out = fx.heard().slice(began, 2000);
    ASSERT_EQ(out.frames(), 1064);
    // From its start the buffer keeps its attack.
    for (int f = 0; f < 1000; ++f)
        ASSERT_FLOAT_EQ(out.left.samples[f], sound.left.samples[f]) << f;
    EXPECT_EQ(out.left.samples[1000], 0.f);
}

TEST(buffer_player, a_start_position_shows_at_once_and_fades_in)
{
    auto fx = preview_fixture{};
    fx.player->play(ones(10000), 5000);
    fx.eng.commit();
    EXPECT_EQ(fx.player->position.get(), 5000u);
    auto began = fx.until_playing();
    EXPECT_EQ(fx.player->position.get(), 5064u);
    fx.step(512);

    auto out = fx.heard().slice(began, 512);
    // The 4 ms fade-in alone rises from silence: a start part of the way in
    // is not ramped twice.
    EXPECT_EQ(out.left.samples[0], 0.f);
    EXPECT_NEAR(out.left.samples[88], 88.0 / 176.4, 1e-5);
    EXPECT_FLOAT_EQ(out.left.samples[200], 1.f);
}

TEST(buffer_player, a_new_play_fades_out_the_previous_one)
{
    auto fx = preview_fixture{};
    auto half = zan::test::constant(0.5f, 44100, 44100);
    fx.player->play(stereo_buffer{ half, half });
    auto began = fx.until_playing();
    fx.step(512);
    auto quarter = zan::test::constant(0.25f, 44100, 44100);
    fx.player->play(stereo_buffer{ quarter, quarter });
    // Block by block: a play waits for a commit after the audio thread took
    // the previous batch.
    for (int i = 0; i < 16; ++i)
        fx.step(64);
    EXPECT_TRUE(fx.player->playing.get());

    auto out = fx.heard();
    auto& l = out.left.samples;
    // The first sound falls from 0.5 over the click ramp while the second
    // starts at its full 0.25.
    auto at =
      std::find_if(l.begin() + began, l.end(), [](float v) { return v > 0.501f; }) - l.begin();
    ASSERT_LT(at, static_cast<std::ptrdiff_t>(l.size()));
    EXPECT_FLOAT_EQ(l[at - 1], 0.5f);
    for (auto f = at; f < at + 176; ++f)
        ASSERT_NEAR(l[f], 0.25f + 0.5f * (1.f - static_cast<float>(f - at) / 176.f), 1e-5)
          << f - at;
    EXPECT_FLOAT_EQ(l[at + 300], 0.25f);
}

TEST(buffer_player, a_third_play_in_one_batch_is_refused)
{
    auto log = zan::test::log_capture{};
    auto fx = preview_fixture{};
    auto quarter = zan::test::constant(0.25f, 44100, 44100);
    for (int i = 0; i < 3; ++i)
        fx.player->play(stereo_buffer{ quarter, quarter });
    auto began = fx.until_playing();
    EXPECT_EQ(log.count("full multi_buffer_reader!"), 1u);
    fx.until_silent();
    fx.step(512);

    // The first two fade out together within the click ramp; then silence.
    auto out = fx.heard().slice(began, 44100);
    EXPECT_FLOAT_EQ(out.left.samples[0], 0.5f);
    EXPECT_NEAR(out.left.samples[88], 0.25f, 1e-5);
    for (std::size_t f = 176; f < out.left.samples.size(); ++f)
        ASSERT_EQ(out.left.samples[f], 0.f) << f;
}

TEST(buffer_player, stop_forgets_the_buffer_and_falls_silent)
{
    auto fx = preview_fixture{};
    fx.player->play(ones(44100), 100);
    fx.until_playing();
    fx.step(512);
    auto stopped_at = fx.rendered;
    fx.player->stop();
    fx.eng.commit();
    EXPECT_EQ(fx.player->buffer.get(), stereo_buffer{});
    EXPECT_EQ(fx.player->position.get(), 0u);
    fx.until_silent();
    fx.step(256);

    auto out = fx.heard().slice(stopped_at, 44100);
    auto& l = out.left.samples;
    // The fade-out begins with one frame still at full level.
    auto fade =
      std::find_if(l.begin(), l.end(), [](float v) { return v < 0.999f; }) - l.begin() - 1;
    EXPECT_LT(fade, 256);
    EXPECT_NEAR(l[fade + 88], 0.5f, 1e-5);
    for (auto f = fade + 176; f < static_cast<std::ptrdiff_t>(l.size()); ++f)
        ASSERT_EQ(l[f], 0.f) << f;
}
