/*
 * Checks two properties of the recorder end to end: that latency compensation lines recorded audio
 * up with what was played, and that a take allocates nothing on the real-time thread. The first
 * test feeds the input a delayed copy of a click pattern and looks for each click through the
 * regions' offsets. The second drives a backend with its own device thread through a pause, a
 * loop, an arming change and a jump while an allocation counter runs. Both build on
 * recorder_fixture, whose cycle() commits, steps the store and then runs one block.
 */
#include "playback/recording_processor.hpp"

#include "tests/playback/recording_fixture.hpp"
#include "tests/support/rt_allocations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace zan::playback {
namespace {

using test::rate;

// Clicks on the played timeline: every quarter second from 0.1 s, in frames.
bool is_click(std::int64_t played_frame)
{
    return played_frame >= 4800 && (played_frame - 4800) % 12000 == 0;
}

TEST(recording_latency, compensated_regions_put_every_click_at_its_played_position)
{
    struct delay_case
    {
        std::int64_t extra;  // frames the input hears beyond block and system latency
        double user_latency; // milliseconds, the same delay as the user would set it
    };
    // At 48000 frames a second 10 ms are 480 frames, and -100 frames are about -2.08 ms. The
    // delays to undo are thus 556, 1036 and 456 frames.
    delay_case const cases[] = { { 0, 0.0 }, { 480, 10.0 }, { -100, -100.0 * 1000.0 / rate } };
    constexpr std::int64_t block = 256;
    constexpr std::int64_t system = 300;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.extra);
        test::recorder_fixture fx{ test::recording_settings_of(2, block) };
        fx.engine.backend.adjust = [](audio::settings& s) { s.system_latency = system; };
        fx.latency_settings.set({ c.user_latency, true });
        auto const delay = block + system + c.extra;
        // Playback starts after the first block and loops over its first
        // second: the input hears each click `delay` frames after it plays.
        fx.input = [delay](int, std::int64_t f) {
            auto const played = f - block - delay;
            return played >= 0 && is_click(played % rate) ? 1.0f : 0.0f;
        };
        auto p = fx.params.get();
        p.loop_enabled = true;
        p.loop_start_time = 0.0;
        p.loop_duration = 1.0;
        fx.params.set(p);
        fx.start();
        fx.take(600); // three passes and a part of a fourth

        auto const regions = fx.handed_over();
        // 600 blocks of 256 frames are 153600 frames, or 3.2 s: three whole passes of one second
        // and 0.2 s of a fourth.
        ASSERT_EQ(regions.size(), 4u);
        auto const* entry = fx.entry(regions[0].audio_id);
        ASSERT_NE(entry, nullptr);
        auto const& audio = std::get<audio::stereo_buffer>(entry->data).left.samples;
        auto clicks = 0;
        for (auto const& r : regions) {
            for (std::int64_t f = 0; f < rate; ++f) {
                auto const t = static_cast<double>(f) / rate;
                if (!is_click(f) || t < r.start || t >= r.start + r.length)
                    continue;
                // The offset already holds the latency. In the first case the click at 4800 of the
                // first pass lies at 4800 + 556 = 5356 in the audio.
                auto const at = std::llround((t - r.start + r.offset) * rate);
                ASSERT_LT(at, static_cast<std::int64_t>(audio.size()));
                EXPECT_EQ(audio[static_cast<std::size_t>(at)], 1.0f) << "click at " << t;
                EXPECT_EQ(audio[static_cast<std::size_t>(at - 1)], 0.0f);
                ++clicks;
            }
        }
        // Four clicks fall in each whole pass. Without this count the loop above could match
        // nothing and the test would still pass.
        EXPECT_GE(clicks, 12);
    }
}

TEST(recording_realtime, a_take_allocates_nothing_on_the_real_time_thread)
{
    using zan::test::rt_allocations;
    // Without active counting the final zero would prove nothing.
    ASSERT_TRUE(rt_allocations::counting);
    test::recorder_fixture fx{ test::recording_settings_of(4, 256),
                               { test::input_track(1, "A"), test::input_track(2, "B", { 2, 3 }) },
                               zan::test::test_backend::mode::device_thread };
    fx.start();
    // Taken after start(), so what the engine allocates while starting is not counted.
    auto const before = rt_allocations::total();
    fx.recorder.record();
    fx.head.play();
    for (int i = 0; i < 400; ++i) {
        auto p = fx.params.get();
        switch (i) {
            case 50:
                fx.head.pause();
                break;
            case 70:
                fx.head.resume();
                break;
            case 100:
                p.loop_enabled = true;
                p.loop_start_time = 0.5;
                // 960 frames, or 3.75 blocks, so wraps fall inside blocks.
                p.loop_duration = 0.02;
                fx.params.set(p);
                break;
            case 200:
                fx.armed.set({ test::track_id(2) });
                break;
            case 250:
                fx.head.move(3.0);
                break;
            case 300:
                fx.recorder.stop_recording();
                break;
            case 320:
                fx.recorder.record();
                break;
        }
        fx.cycle();
    }
    fx.recorder.stop_recording();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes{ 3 };
    // The cycles must go on while waiting, because the user side's closures run in commit().
    while (fx.state().unsaved_recordings_count != 0 || fx.store->edits.size() < 3) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "the takes were not saved and recorded";
        fx.cycle();
        std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
    }
    EXPECT_EQ(rt_allocations::total() - before, 0);
}

} // namespace
} // namespace zan::playback
