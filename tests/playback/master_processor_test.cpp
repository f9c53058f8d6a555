/*
 * Checks the master stage, which applies gain and panning to the engine's outputs and reports a
 * level with a clip flag. A source processor fills each channel with a constant, so any change of
 * level within the rendered output comes from the master's ramps. Tests set the gain and panning
 * states between blocks, run the blocks by hand and read the backend's samples; the meter is read
 * after an engine commit.
 */
#include "playback/master_processor.hpp"

#include "tests/playback/playback_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace zan::playback {
namespace {

// Plays one constant value per channel; the test changes them between blocks.
struct source_state
{
    std::vector<float> values;
};

void prepare(std::shared_ptr<source_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<source_state> const& s, audio::context const& ctx)
{
    // The channel index wraps over the values, so a single value fills both channels; the list
    // must not be empty, as its size is the divisor. Samples are assigned, not added, so the
    // source has to run ahead of the master.
    for (int ch = 0; ch < ctx.channels; ++ch)
        for (std::int64_t f = 0; f < ctx.frames; ++f)
            ctx.outputs[ch][f] = s->values[static_cast<std::size_t>(ch) % s->values.size()];
    return true;
}

struct master_fixture : test::engine_fixture
{
    master_fixture(float g,
                   float p,
                   std::vector<float> values,
                   audio::settings s = test::block_settings())
      : engine_fixture{ std::move(s) }
      , gain{ g }
      , panning{ p }
      , source{ eng, source_state{ std::move(values) } }
    {
        // Runs once the members exist, the master included, and leaves one block rendered, which
        // some tests read straight away.
        start();
    }

    std::vector<float> const& channel(int ch) const { return backend.rendered()[ch]; }

    flux::state<float, flux::automatic_tag> gain;
    flux::state<float, flux::automatic_tag> panning;
    audio::processor<source_state> source;
    master_processor master{ eng, gain, panning };
};

TEST(master_stage, the_first_block_plays_the_documents_gain_and_panning_without_a_ramp)
{
    auto fx = master_fixture{ 0.5f, -0.25f, { 1.0f, 0.5f } };
    // Panning at p <= 0 with a = (1 + p) pi / 2: left + right cos a, right sin a.
    auto const a = 0.75 * std::numbers::pi / 2.0;
    // The gain of 0.5 is already multiplied in, giving 0.5 for the left's 1.0 and 0.25 for the
    // right's 0.5; the results are about 0.596 and 0.231.
    auto const left = 0.5 + 0.25 * std::cos(a);
    auto const right = 0.25 * std::sin(a);
    for (std::size_t f = 0; f < 512; ++f) {
        ASSERT_FLOAT_EQ(fx.channel(0)[f], static_cast<float>(left)) << f;
        ASSERT_FLOAT_EQ(fx.channel(1)[f], static_cast<float>(right)) << f;
    }
}

TEST(master_stage, a_gain_change_ramps_over_4_ms_from_where_the_gain_is)
{
    auto fx = master_fixture{ 1.0f, 0.0f, { 1.0f }, test::block_settings(test::rate, 96) };
    fx.backend.clear_rendered();
    fx.gain.set(0.0f);
    fx.run_block();
    // 96 frames into the ramp down, the gain goes back up from one half.
    fx.gain.set(1.0f);
    for (int i = 0; i < 3; ++i)
        fx.run_block();
    auto const& out = fx.channel(0);
    ASSERT_EQ(out.size(), 4u * 96u);
    for (std::size_t k = 0; k < 96; ++k)
        EXPECT_NEAR(out[k], 1.0 - k / 192.0, 1e-5) << k;
    // A new target starts a full ramp of 192 frames from the current gain of 0.5, so half the
    // distance is covered at half the slope.
    for (std::size_t j = 0; j < 192; ++j)
        EXPECT_NEAR(out[96 + j], 0.5 + j * 0.5 / 192.0, 1e-5) << j;
    for (std::size_t f = 96 + 192; f < out.size(); ++f)
        EXPECT_EQ(out[f], 1.0f) << f;

    // Down to zero it arrives after 192 frames and stays there.
    fx.backend.clear_rendered();
    // out still refers to the backend's channel, which now holds just the blocks rendered since
    // the clearing.
    fx.gain.set(0.0f);
    for (int i = 0; i < 3; ++i)
        fx.run_block();
    EXPECT_NEAR(out[191], 1.0 / 192.0, 1e-5);
    for (std::size_t f = 192; f < out.size(); ++f)
        EXPECT_EQ(out[f], 0.0f) << f;
}

TEST(master_stage, a_gain_or_panning_that_is_not_finite_keeps_the_last_one)
{
    auto const nan = std::numeric_limits<float>::quiet_NaN();
    auto const inf = std::numeric_limits<float>::infinity();
    // Built with NaN and infinity: unity gain, centre panning, both channels as they come.
    auto fx = master_fixture{ nan, inf, { 0.5f, 0.25f }, test::block_settings(test::rate, 96) };
    EXPECT_EQ(fx.channel(0)[0], 0.5f);
    EXPECT_EQ(fx.channel(1)[0], 0.25f);

    // A later NaN or infinite value leaves gain and panning where they were.
    fx.gain.set(0.5f);
    // Three blocks are 288 frames, so the 192-frame ramp to 0.5 is over before the output is
    // cleared.
    for (int i = 0; i < 3; ++i)
        fx.run_block();
    fx.backend.clear_rendered();
    fx.gain.set(nan);
    // Clamping this to hard left would silence the right channel, which the 0.125 expected below
    // rules out.
    fx.panning.set(-inf);
    fx.run_block();
    fx.gain.set(inf);
    fx.run_block();
    for (auto v : fx.channel(0))
        ASSERT_EQ(v, 0.25f);
    for (auto v : fx.channel(1))
        ASSERT_EQ(v, 0.125f);
}

TEST(master_stage, a_clip_is_reported_once)
{
    auto fx = master_fixture{ 1.0f, 0.0f, { 1.01f, -0.2f } };
    auto seen = std::vector<std::pair<float, bool>>{};
    fx.master.meter.watch([&](std::pair<float, bool> v) { seen.push_back(v); });
    fx.eng.commit();
    fx.eng.commit();
    // No block runs between the two commits: the level stays, and only the clip flag is taken
    // back.
    EXPECT_EQ(seen, (std::vector<std::pair<float, bool>>{ { 1.01f, true }, { 1.01f, false } }));
}

TEST(master_stage, one_channel_gets_gain_and_meter_only)
{
    auto s = test::block_settings();
    s.channels = 1;
    // Hard left panning has no effect on a single channel: 0.8 * 0.5 = 0.4, and the meter shows
    // the level after the gain.
    auto fx = master_fixture{ 0.5f, -1.0f, { 0.8f }, s };
    for (auto v : fx.channel(0))
        ASSERT_FLOAT_EQ(v, 0.4f);
    fx.eng.commit();
    EXPECT_EQ(fx.master.meter.get(), (std::pair{ 0.4f, false }));
}

TEST(master_stage, silence_lets_the_level_fall_without_a_clip)
{
    auto fx = master_fixture{ 1.0f, 0.0f, { 0.8f } };
    // The meter already holds 0.8 from the block rendered at the start, and falls from there.
    fx.source.state()->values = { 0.0f };
    fx.run_block();
    fx.run_block();
    fx.eng.commit();
    // 0.75 per second: two blocks of 512 frames at 48 kHz take 0.016 off.
    auto const [level, clipped] = fx.master.meter.get();
    EXPECT_NEAR(level, 0.8 - 0.016, 1e-5);
    EXPECT_FALSE(clipped);
}

} // namespace
} // namespace zan::playback
