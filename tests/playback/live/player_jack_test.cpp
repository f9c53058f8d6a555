#include "audio/realtime_io_rtaudio.hpp"
#include "playback/arrangement_player.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/playback/player_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zan::playback {
namespace {

using namespace std::chrono_literals;

constexpr int jack_rate = 48000;
constexpr int jack_period = 256;

// Counts, on the device's thread, the frames of the blocks the playhead
// played, and keeps the playhead's position at the start of the first block
// after a second of them.
struct played_frames_state
{
    explicit played_frames_state(std::shared_ptr<playhead_processor_state const> head)
      : playhead{ std::move(head) }
    {
    }

    std::shared_ptr<playhead_processor_state const> playhead;
    std::int64_t frames = 0;
    std::atomic<double> position_after_a_second{ -1.0 };
};

void prepare(std::shared_ptr<played_frames_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<played_frames_state> const& s, audio::context const& ctx)
{
    if (s->playhead->status != play_status::playing)
        return false;
    if (s->frames >= jack_rate && s->position_after_a_second.load() < 0.0)
        s->position_after_a_second.store(s->playhead->position);
    s->frames += ctx.frames;
    return false;
}

TEST(player_jack, a_second_of_device_frames_moves_the_position_by_a_second)
{
    zan::test::jack_server server{ jack_rate, jack_period };
    ASSERT_TRUE(server.ready()) << server.problem();
    audio::realtime_io io;
    auto wanted = audio::settings{};
    wanted.sample_rate = jack_rate;
    wanted.buffer_size = jack_period;
    flux::state<audio::settings, flux::automatic_tag> config{ wanted };
    audio::engine eng{ io, config, audio::engine::log_error };
    auto m = test::model_of(test::arrangement_with_tracks({ 1 }), { 1 });
    m.params.start_time = 0.5;
    auto h = test::player_store{ eng, m };
    audio::processor<played_frames_state> counter{
        eng,
        std::make_shared<audio::detail::state_object<played_frames_state>>(
          h.player.playhead.state())
    };

    eng.start();
    ASSERT_TRUE(eng.running());
    auto const cycle = [&] {
        eng.commit();
        h.loop.run();
        h.store.step();
        std::this_thread::sleep_for(1ms);
    };
    h.player.play(false);
    // Only a guard against a hang: a two-core machine running the thread
    // sanitizer misses most JACK periods, and the audio then plays slowly.
    auto const deadline = std::chrono::steady_clock::now() + 5min;
    auto const& after = counter.state()->position_after_a_second;
    while (after.load() < 0.0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device delivered no second";
        cycle();
    }
    // From the start time, a second on, within one period.
    EXPECT_NEAR(after.load(), 1.5, static_cast<double>(jack_period) / jack_rate);
    // The track's region sounds from 0 s: its meter and the master's move.
    cycle();
    EXPECT_GT(h.player.meter(test::track_id_of(1))->first, 0.0f);
    EXPECT_GT(h.player.master.meter->first, 0.0f);

    h.player.stop();
    while (h.player.playhead.position.get() != 0.5 || h.player.is_playing.get()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "stop did not return to the start";
        cycle();
    }
    eng.stop();
}

} // namespace
} // namespace zan::playback
