/*
 * Checks how live input reaches a track's outputs while monitoring is on: which device input feeds
 * each side, how the sound comes in and goes out, and when the meter is written. The fixture feeds
 * a constant level per input channel, so one sample shows both channel and gain. Tests change a
 * state, run a block for it to take effect, and read samples of that last block.
 */
#include "playback/track_monitoring_processor.hpp"
#include "tests/playback/track_fixture.hpp"

#include <gtest/gtest.h>

namespace zan::playback {
namespace {

// A monitor on a device with one input whose channel k holds 0.25 / (k + 1).
struct monitor_fixture : test::engine_fixture
{
    explicit monitor_fixture(bool on, int in_channels = 1)
      : engine_fixture{ test::channel_settings(2, in_channels) }
      , monitoring{ on }
    {
        backend.input = [](int ch, std::int64_t) { return 0.25f / static_cast<float>(ch + 1); };
        start();
        // Lets a monitor that starts switched on finish its 192-frame fade-in, so tests see the
        // full level from frame 0.
        run_block();
        backend.clear_rendered();
    }

    float last(std::int64_t frame, int channel = 0) const
    {
        auto const& o = backend.rendered()[channel];
        return o[o.size() - static_cast<std::size_t>(config->buffer_size) +
                 static_cast<std::size_t>(frame)];
    }

    flux::state<model::track, flux::automatic_tag> track{ test::track_of() };
    flux::state<bool, flux::automatic_tag> monitoring;
    flux::state<meter_value, flux::automatic_tag> meter;
    track_monitoring_processor monitor{ eng, track, monitoring, meter };
};

TEST(track_monitoring_processor, an_input_the_device_lacks_is_silence)
{
    auto fx = monitor_fixture{ true };
    fx.run_block();
    EXPECT_FLOAT_EQ(fx.last(0), 0.25f);
    EXPECT_FLOAT_EQ(fx.last(511), 0.25f);
    EXPECT_EQ(fx.last(0, 1), 0.0f);
    EXPECT_EQ(fx.last(511, 1), 0.0f);
}

TEST(track_monitoring_processor, inputs_follow_the_list_and_a_negative_index_reads_silence)
{
    auto fx = monitor_fixture{ true, 2 };
    auto t = test::track_of();
    // Left takes input 1, which holds 0.25 / 2 = 0.125.
    t.audio_inputs = { 1, -1 };
    fx.track.set(t);
    fx.run_block();
    EXPECT_FLOAT_EQ(fx.last(300), 0.125f);
    EXPECT_EQ(fx.last(300, 1), 0.0f);
}

TEST(track_monitoring_processor, switching_on_ramps_from_the_value_reached_and_off_is_immediate)
{
    auto fx = monitor_fixture{ false };
    fx.run_block();
    EXPECT_EQ(fx.last(300), 0.0f);

    fx.monitoring.set(true);
    fx.run_block();
    EXPECT_EQ(fx.last(0), 0.0f);
    // Frame 96 is halfway through the 192-frame ramp: 0.25 * 96 / 192 = 0.125. One frame changes
    // the level by about 0.0013, within the tolerance.
    EXPECT_NEAR(fx.last(96), 0.125f, 0.002f);
    EXPECT_FLOAT_EQ(fx.last(192), 0.25f);

    fx.monitoring.set(false);
    fx.run_block();
    EXPECT_EQ(fx.last(0), 0.0f);
    EXPECT_EQ(fx.last(511), 0.0f);

    // The ramp had reached 1: back on, the input sounds at once.
    fx.monitoring.set(true);
    fx.run_block();
    EXPECT_FLOAT_EQ(fx.last(0), 0.25f);
}

TEST(track_monitoring_processor, the_meter_is_written_only_while_monitoring)
{
    auto fx = monitor_fixture{ false };
    fx.run_block();
    fx.run_block();
    EXPECT_EQ(*fx.meter, (meter_value{ 0.0f, false }));

    fx.monitoring.set(true);
    fx.run_block();
    fx.run_block();
    EXPECT_FLOAT_EQ(fx.meter->first, 0.25f);

    // Cleared by hand, so that a level still written after the switch-off would show in the last
    // check.
    fx.meter.set({ 0.0f, false });
    fx.monitoring.set(false);
    fx.run_block();
    fx.run_block();
    EXPECT_EQ(*fx.meter, (meter_value{ 0.0f, false }));
}

} // namespace
} // namespace zan::playback
