#include "audio/audio_file.hpp"
#include "audio/device_choice.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/playback/live/live_recording_rig.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace zan::playback {
namespace {

using namespace std::chrono_literals;

constexpr int live_rate = 48000;
constexpr std::int64_t live_block = 256;
constexpr std::int64_t click_every = live_rate / 2;

// Writes a click into both outputs at every half second of playhead time.
struct clicker_state
{
    std::shared_ptr<playhead_processor_state const> playhead;
};

void prepare(std::shared_ptr<clicker_state> const&, audio::settings const&) {}

bool process(std::shared_ptr<clicker_state> const& s, audio::context const& ctx)
{
    return step(*s->playhead, ctx, [&](playhead_step_t stretch) {
        if (stretch.kind == step_kind::idle)
            return false;
        auto const first = audio::frames_t::from_time(stretch.start, live_rate).value;
        auto hit = false;
        for (std::int64_t f = 0; f < stretch.frames; ++f) {
            if ((first + f) % click_every != 0)
                continue;
            for (int ch = 0; ch < ctx.channels; ++ch)
                ctx.outputs[ch][stretch.offset + f] = 1.0f;
            hit = true;
        }
        return hit;
    });
}

bool jack_tool(std::string const& tool, std::string const& from, std::string const& to)
{
    auto const out =
      zan::test::run_and_read(tool + " " + zan::test::shell_quote(from) + " " +
                              zan::test::shell_quote(to) + " >/dev/null 2>&1; echo $?");
    return out.rfind("0", 0) == 0;
}

TEST(recording_loopback, clicks_played_through_jack_come_back_at_one_fixed_delay)
{
    if (!zan::test::have_program("jack_connect") || !zan::test::have_program("jack_disconnect"))
        GTEST_SKIP() << "jackd2's tools are not installed";
    zan::test::jack_server server{ live_rate, static_cast<int>(live_block) };
    ASSERT_TRUE(server.ready()) << server.problem();
    test::scratch_folder folder;
    zan::test::log_capture log;

    test::live_recording_rig rig{ folder.root, live_rate, static_cast<int>(live_block) };
    auto& eng = rig.eng;
    auto& store = rig.store;
    auto& head = rig.head;
    auto& recorder = rig.recorder;
    audio::processor<clicker_state> clicker{ eng, clicker_state{ head.state() } };

    eng.start();
    ASSERT_TRUE(eng.running());
    auto const in_force = eng.current_settings();
    ASSERT_EQ(in_force.in_channels, 2);
    // The dummy driver captures silence: the stream hears its own output.
    for (int ch = 0; ch < 2; ++ch) {
        auto const client = std::string{ audio::jack_client_name };
        auto const in = client + ":inport " + std::to_string(ch);
        auto const out = client + ":outport " + std::to_string(ch);
        jack_tool("jack_disconnect", "system:capture_" + std::to_string(ch + 1), in);
        ASSERT_TRUE(jack_tool("jack_connect", out, in)) << out << " -> " << in;
    }

    auto const cycle = [&] {
        rig.cycle();
        std::this_thread::sleep_for(1ms);
    };
    recorder.record();
    head.play();
    // Only a guard against a hang: a two-core machine running the thread
    // sanitizer misses most JACK periods, and the audio then plays slowly.
    auto const deadline = std::chrono::steady_clock::now() + 5min;
    while (head.position.get() < 10.0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the stream did not play 10 s";
        cycle();
    }
    recorder.stop_recording();
    head.stop();
    while (
      store->edits.empty() || recorder.state()->unsaved_recordings_count != 0 ||
      store->cache.entries.empty() ||
      !std::holds_alternative<audio::stereo_buffer>(store->cache.entries.begin()->second.data)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the take was not finished";
        cycle();
    }
    auto const path = std::get<model::local_file_path>(store->edits[0].recordings[0].path).path;
    // The cache has the final audio before the file is written, in place of
    // the one written while recording, which lacks the take's last second.
    auto const frames =
      std::get<audio::stereo_buffer>(store->cache.entries.begin()->second.data).left.samples.size();
    auto const written = [&] {
        SF_INFO info{};
        auto* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file)
            sf_close(file);
        return file && static_cast<std::size_t>(info.frames) == frames;
    };
    while (!written()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file was not written";
        cycle();
    }
    eng.stop();

    auto const regions = std::vector<model::recording_region>(
      store->edits[0].recordings[0].regions.begin(), store->edits[0].recordings[0].regions.end());
    ASSERT_EQ(regions.size(), 1u);
    auto const audio = audio::load_file(path);
    ASSERT_EQ(audio.left.sample_rate, live_rate);
    std::vector<std::int64_t> clicks;
    for (std::size_t i = 0; i < audio.left.samples.size(); ++i)
        if (audio.left.samples[i] > 0.5f)
            clicks.push_back(static_cast<std::int64_t>(i));
    ASSERT_GE(clicks.size(), 2u);
    // Every click lies the same delay after its played position: no drift.
    // None is missing unless the user side fell so far behind that a ring
    // overflowed (a loaded machine, a sanitizer), which the recorder logs;
    // the clicks after such a gap stay in place.
    auto const delay = clicks[0] % click_every;
    RecordProperty("delay_frames", static_cast<int>(delay));
    for (auto const c : clicks)
        EXPECT_EQ((c - delay) % click_every, 0) << c;
    if (!log.contains("recording lost")) {
        EXPECT_GE(clicks.size(), 20u);
    }
    auto const number = [&](std::int64_t c) {
        return static_cast<std::size_t>((c - delay) / click_every);
    };

    // The user latency that makes up for what the device does not report
    // places every click within a frame of where it was played.
    auto const unreported =
      1000.0 *
      static_cast<double>(delay - in_force.buffer_size.value - in_force.system_latency.value) /
      live_rate;
    auto const& r = regions[0];
    for (auto const c : clicks) {
        auto const played = static_cast<double>(number(c) * click_every) / live_rate;
        if (played < r.start || played >= r.start + r.length)
            continue;
        auto const at = (played - r.start + r.offset + unreported / 1000.0) * live_rate;
        EXPECT_NEAR(at, static_cast<double>(c), 1.0) << c;
    }
}

} // namespace
} // namespace zan::playback
