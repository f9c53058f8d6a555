#include "audio/realtime_io_rtaudio.hpp"

#include "audio/engine.hpp"
#include "audio/processor.hpp"
#include "lib/flux/state.hpp"
#include "tests/audio/rtaudio/frame_clock.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/rt_allocations_counting.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zan::audio {
namespace {

using namespace std::chrono_literals;
using reports = std::vector<std::pair<error_type, std::string>>;

// What the backend reported to its owner, as the engine would receive it.
struct owner
{
    std::optional<settings> prepared;
    reports errors;

    io_interface::handle start(realtime_io& io, settings const& s)
    {
        return io.start(
            s, [this](settings const& in_force) { prepared = in_force; },
            [](frames_t, float**, float**, frames_t) {},
            [this](error_type type, const std::string& text) { errors.emplace_back(type, text); });
    }
};

// Hands the engine's blocks to a frame clock, on the real-time thread.
struct counting_state
{
    test::frame_clock* clock = nullptr;
};

void prepare(std::shared_ptr<counting_state> const&, settings const&) {}

// Also marks the device's thread, so what it allocates from here on counts.
bool process(std::shared_ptr<counting_state> const& s, context const& ctx)
{
    test::in_real_time = true;
    s->clock->block(ctx.frames, ctx.inputs != nullptr && ctx.in_channels > 0);
    return false;
}

// An engine over the live backend, asked for the given settings.
struct live_engine
{
    live_engine(realtime_io& io, settings wanted)
        : config{std::move(wanted)}
        , eng{io, config, [this](error_type type, std::string const& text) { errors.emplace_back(type, text); }}
    {
    }

    flux::state<settings, flux::automatic_tag> config;
    reports errors;
    engine eng;
};

void expect_runtime_error(const std::function<void()>& call, const std::string& text)
{
    try {
        call();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), text);
    }
}

std::string logged(const test::log_capture& log)
{
    std::string all = "logged:";
    for (auto& text : log.texts())
        all += "\n  " + text;
    return all;
}

// RtAudio picks its API when it is built, so the server (or the certainty
// that there is none) comes before the backend.
struct no_jack_server
{
    no_jack_server() { test::use_no_jack_server(); }
};

template <typename Server>
class backend_test : public ::testing::Test
{
protected:
    Server server_;
    test::log_capture log_;
    realtime_io io_;
};

using realtime_io_without_server = backend_test<no_jack_server>;

TEST_F(realtime_io_without_server, engine_start_fails_logged_and_not_running)
{
    auto [outputs, position] = io_.query_output_devices();
    if (!outputs.empty())
        GTEST_SKIP() << "this machine has an audio device besides JACK";
    EXPECT_EQ(position, 0u);
    auto [inputs, input_position] = io_.query_input_devices();
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(input_position, 0u);

    live_engine live{io_, settings{}};
    live.eng.start();
    EXPECT_FALSE(live.eng.running());
    EXPECT_TRUE(log_.contains("audio engine start: ")) << logged(log_);
    for (auto& [type, text] : live.errors)
        EXPECT_NE(type, error_type::clear) << text;
    live.eng.stop();
}

TEST_F(realtime_io_without_server, misuse_is_refused_with_its_texts)
{
    realtime_io other;
    owner o;
    auto handle = o.start(io_, settings{});
    EXPECT_FALSE(o.prepared);
    expect_runtime_error([&] { o.start(io_, settings{}); }, "audio interface already started");
    expect_runtime_error([&] { o.start(other, settings{}); }, "only one realtime_io can exist at a time!");
    expect_runtime_error([&] { handle.step(256); }, "can not step realtime_io");

    handle.close();
    handle.close();
    EXPECT_FALSE(handle.running());
    EXPECT_EQ(log_.count("stopped audio engine"), 1u);

    // Once closed, any realtime_io may open again.
    auto again = o.start(other, settings{});
    again.reset();
    EXPECT_EQ(log_.count("stopped audio engine"), 2u);
}

class realtime_io_on_jack : public backend_test<test::jack_server>
{
protected:
    void SetUp() override { ASSERT_TRUE(server_.ready()) << server_.problem(); }
};

TEST_F(realtime_io_on_jack, engine_runs_at_the_device_clock_with_input_and_stops_cleanly)
{
    settings wanted;
    wanted.sample_rate = 48000;
    wanted.buffer_size = 256;
    live_engine live{io_, wanted};
    test::frame_clock clock{48000};
    processor<counting_state> counter{live.eng, counting_state{&clock}};

    ASSERT_TRUE(test::rt_allocations::counting);
    auto allocations_before = test::rt_allocations::total();
    live.eng.start();
    ASSERT_TRUE(live.eng.running()) << logged(log_);
    auto& in_force = live.eng.current_settings();
    EXPECT_EQ(in_force.device, "system");
    EXPECT_EQ(in_force.input_device, "system");
    EXPECT_EQ(in_force.channels, 2);
    EXPECT_EQ(in_force.in_channels, 2);
    EXPECT_EQ(in_force.sample_rate, 48000);
    EXPECT_EQ(in_force.buffer_size, 256);
    EXPECT_EQ(live.errors, (reports{{error_type::clear, ""}}));

    ASSERT_TRUE(clock.wait(20s)) << "the stream delivered no second of frames";
    // Paced by the device: never faster than its clock; a loaded machine makes
    // the server skip cycles, so the lower bound only shows that it runs.
    EXPECT_LT(clock.frames_per_second(), 48000.0 * 1.25);
    EXPECT_GT(clock.frames_per_second(), 48000.0 * 0.25);
    EXPECT_EQ(clock.frames_without_input(), 0);

    live.eng.stop();
    EXPECT_EQ(test::rt_allocations::total(), allocations_before) << "the device thread allocated";
    EXPECT_FALSE(live.eng.running());
    EXPECT_EQ(log_.count("stopped audio engine"), 1u);
    EXPECT_FALSE(log_.contains("audio engine start: "));
    EXPECT_EQ(live.errors, (reports{{error_type::clear, ""}}));
}

TEST_F(realtime_io_on_jack, unsupported_rate_falls_back_to_the_server_rate)
{
    owner o;
    settings wanted;
    wanted.sample_rate = 44100;
    wanted.in_channels = 0;
    auto handle = o.start(io_, wanted);
    EXPECT_TRUE(handle.running()) << logged(log_);
    ASSERT_TRUE(o.prepared);
    EXPECT_EQ(o.prepared->sample_rate, 48000);
    EXPECT_EQ(o.prepared->input_device, "");
    EXPECT_EQ(o.prepared->in_channels, 0);
    EXPECT_EQ(o.errors, (reports{{error_type::config, "Sample rate 44100 not supported, using 48000 instead"}}));

    auto [outputs, position] = io_.query_output_devices();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "system");
    EXPECT_EQ(position, 0u);
    EXPECT_TRUE(log_.contains("device id 0 'system' 2 [ 48000 ] [default]"));
}

} // namespace
} // namespace zan::audio
