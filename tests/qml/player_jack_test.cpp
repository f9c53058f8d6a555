/*
 * Plays, pauses, stops and records on a real JACK server and compares the playhead with the frames
 * the device delivered. The player and a counting processor sit on one engine, and the counter
 * reads the playhead's own state, so both go by the same status. The device runs on its own
 * thread, so the test's thread sends commands and then pumps the engine, the loop and the store
 * until a condition holds.
 */
#include "audio/realtime_io_rtaudio.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/transport_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace zan::qml {
namespace {

using namespace std::chrono_literals;

constexpr int jack_rate = 48000;
constexpr int jack_period = 256;

// Counts, on the device's thread, the frames of the blocks the playhead
// played.
struct device_frames_state
{
    explicit device_frames_state(std::shared_ptr<playback::playhead_processor_state const> head)
      : playhead{ std::move(head) }
    {
    }

    std::shared_ptr<playback::playhead_processor_state const> playhead;
    std::atomic<std::int64_t> frames{ 0 };
};

void prepare(std::shared_ptr<device_frames_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<device_frames_state> const& s, audio::context const& ctx)
{
    // The device keeps calling while the transport is paused or stopped; leaving those blocks out
    // makes the count a measure of played time.
    if (s->playhead->status == playback::play_status::playing)
        s->frames.fetch_add(ctx.frames);
    return false;
}

TEST(qml_player_jack, the_transport_follows_a_real_device)
{
    zan::test::jack_server server{ jack_rate, jack_period };
    ASSERT_TRUE(server.ready()) << server.problem();
    test::xdg_scratch scratch;
    audio::realtime_io io;
    auto wanted = audio::settings{};
    wanted.sample_rate = jack_rate;
    wanted.buffer_size = jack_period;
    flux::state<audio::settings, flux::automatic_tag> config{ wanted };
    audio::engine eng{ io, config, audio::engine::log_error };
    test::transport_store h{ test::one_track_model() };
    auto player = h.make_player(eng, flux::make_constant((scratch.root / "song.zan").string()));
    audio::processor<device_frames_state> counter{
        eng,
        std::make_shared<audio::detail::state_object<device_frames_state>>(
          player->player.playhead.state())
    };
    eng.start();
    ASSERT_TRUE(eng.running());

    // Only a guard against a hang: under a sanitizer JACK periods are missed
    // and the audio plays slowly.
    auto const deadline = std::chrono::steady_clock::now() + 5min;
    // Asks done() before the first pass, so a condition that already holds returns at once. The
    // waits share one deadline, and false means it ran out.
    auto const cycle_until = [&](std::function<bool()> const& done) {
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            eng.commit();
            h.loop.run();
            h.store.step();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    };

    QSignalSpy playing{ player.get(), &Player::playingChanged };
    player->play();
    float loudest = 0.0f;
    // Half a second is 24000 frames, which blocks of 256 reach with the 94th. The loudest meter
    // reading is kept because the last one alone could be low.
    ASSERT_TRUE(cycle_until([&] {
        loudest = std::max(loudest, player->masterMeter()->value());
        return counter.state()->frames.load() >= jack_rate / 2;
    }));
    EXPECT_GT(loudest, 0.0f) << "the region sounds from 0 s";
    ASSERT_EQ(playing.count(), 1);
    EXPECT_TRUE(playing.at(0).at(0).toBool());

    // Held still, the playhead shows the device's frames, within one period.
    player->pause();
    ASSERT_TRUE(cycle_until([&] { return !player->playing(); }));
    // Read once, after the pause shows, so the playhead has a fixed count to settle on. One period
    // is 256 / 48000, about 5.3 ms.
    auto const frames = counter.state()->frames.load();
    ASSERT_TRUE(cycle_until([&] {
        return std::abs(player->playheadS() - static_cast<double>(frames) / jack_rate) <=
               static_cast<double>(jack_period) / jack_rate;
    }))
      << player->playheadS() << " s after " << frames << " frames";

    // Stopping takes the playhead back to 0, which pausing does not. The pause already sent the
    // second playingChanged, so the stop adds none.
    player->stop();
    ASSERT_TRUE(cycle_until([&] { return !player->playing() && player->playheadS() == 0.0; }));
    EXPECT_EQ(playing.count(), 2);

    // Recording starts playback too, but ending the recording leaves playback running, hence the
    // separate stop() below.
    player->record(true);
    ASSERT_TRUE(cycle_until([&] { return player->recording() && player->playing(); }));
    player->stopRecording();
    ASSERT_TRUE(cycle_until([&] { return !player->recording(); }));
    EXPECT_TRUE(player->playing());
    player->stop();
    ASSERT_TRUE(cycle_until([&] { return !player->playing(); }));
    eng.stop();
}

} // namespace
} // namespace zan::qml
