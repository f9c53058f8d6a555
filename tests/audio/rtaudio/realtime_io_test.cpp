#include "audio/realtime_io_rtaudio.hpp"

#include "audio/device_choice.hpp"
#include "audio/engine.hpp"
#include "audio/processor.hpp"
#include "lib/flux/state.hpp"
#include "tests/audio/rtaudio/frame_clock.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/rt_allocations_counting.hpp"
#include "tests/support/wait_limit.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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
          s,
          [this](settings const& in_force) { prepared = in_force; },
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
      : config{ std::move(wanted) }
      , eng{ io, config, [this](error_type type, std::string const& text) {
                errors.emplace_back(type, text);
            } }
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

template<typename Server>
class backend_test : public ::testing::Test
{
  protected:
    Server server_;
    test::log_capture log_;
    realtime_io io_;
};

using realtime_io_without_server = backend_test<no_jack_server>;

TEST_F(realtime_io_without_server, a_failed_open_is_told_once_naming_the_device_and_nothing_plays)
{
    auto [outputs, position] = io_.query_output_devices();
    if (!outputs.empty())
        GTEST_SKIP() << "this machine has an audio device besides JACK";
    EXPECT_EQ(position, 0u);
    auto [inputs, input_position] = io_.query_input_devices();
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(input_position, 0u);

    settings wanted;
    wanted.device = "studio";
    live_engine live{ io_, wanted };
    live.eng.start();
    live.eng.commit();
    EXPECT_FALSE(live.eng.running());
    EXPECT_TRUE(live.eng.without_stream());
    EXPECT_FALSE(live.eng.in_use().get());
    auto const told =
      reports{ { error_type::config,
                 "Could not open the audio device 'studio': no audio output device was found" } };
    EXPECT_EQ(live.errors, told);
    // Tried once more on a fresh list before it was told.
    EXPECT_EQ(log_.count("audio engine start: no audio output device was found; trying once more"),
              1u)
      << logged(log_);
    EXPECT_EQ(log_.count("audio engine start: no audio output device was found"), 2u)
      << logged(log_);

    // Asked to play, the engine says the same again.
    live.eng.explain_without_stream();
    EXPECT_EQ(live.errors.size(), 2u);
    EXPECT_EQ(live.errors.back(), told.front());
    live.eng.stop();
    EXPECT_FALSE(live.eng.without_stream());
}

TEST_F(realtime_io_without_server, misuse_is_refused_with_its_texts)
{
    realtime_io other;
    owner o;
    auto handle = o.start(io_, settings{});
    EXPECT_FALSE(o.prepared);
    expect_runtime_error([&] { o.start(io_, settings{}); }, "audio interface already started");
    expect_runtime_error([&] { o.start(other, settings{}); },
                         "only one realtime_io can exist at a time!");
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

// A store whose creator was killed as it made its first region is cleared;
// one that holds data, or none at all, is left alone.
TEST(jack_test_server, clears_only_a_metadata_store_left_unfinished)
{
    struct
    {
        const char* name;
        std::optional<std::string> region;
        bool cleared;
    } const cases[] = {
        { "empty first region", std::string{}, true },
        { "written first region", std::string(4096, 'x'), false },
        { "no first region", std::nullopt, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_folder dir;
        auto store = dir.path() / "jack_db-0";
        std::filesystem::create_directories(store);
        if (c.region)
            std::ofstream{ store / "__db.001", std::ios::binary } << *c.region;
        EXPECT_EQ(test::clear_broken_metadata_store(store), c.cleared);
        EXPECT_EQ(std::filesystem::exists(store), !c.cleared);
    }
    EXPECT_FALSE(test::clear_broken_metadata_store("/nonexistent/jack_db-0"));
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
    live_engine live{ io_, wanted };
    test::frame_clock clock{ 48000 };
    processor<counting_state> counter{ live.eng, counting_state{ &clock } };

    ASSERT_TRUE(test::rt_allocations::counting);
    auto allocations_before = test::rt_allocations::total();
    live.eng.start();
    ASSERT_TRUE(live.eng.running()) << logged(log_);
    live.eng.commit();
    ASSERT_TRUE(live.eng.in_use().get());
    EXPECT_EQ(*live.eng.in_use().get(), live.eng.current_settings());
    auto& in_force = live.eng.current_settings();
    EXPECT_EQ(in_force.device, "system");
    EXPECT_EQ(in_force.input_device, "system");
    EXPECT_EQ(in_force.channels, 2);
    EXPECT_EQ(in_force.in_channels, 2);
    EXPECT_EQ(in_force.sample_rate, 48000);
    EXPECT_EQ(in_force.buffer_size, 256);
    EXPECT_EQ(live.errors, (reports{ { error_type::clear, "" } }));

    ASSERT_TRUE(clock.wait(test::wait_limit))
      << "waited three minutes for the stream to deliver a second of frames";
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
    EXPECT_EQ(live.errors, (reports{ { error_type::clear, "" } }));
}

TEST_F(realtime_io_on_jack, the_unchosen_default_rate_opens_at_the_server_rate_without_a_word)
{
    owner o;
    settings wanted;
    ASSERT_EQ(wanted.sample_rate, default_sample_rate);
    wanted.in_channels = 0;
    auto handle = o.start(io_, wanted);
    EXPECT_TRUE(handle.running()) << logged(log_);
    ASSERT_TRUE(o.prepared);
    EXPECT_EQ(o.prepared->sample_rate, 48000);
    EXPECT_EQ(o.prepared->input_device, "");
    EXPECT_EQ(o.prepared->in_channels, 0);
    EXPECT_EQ(o.errors, (reports{ { error_type::clear, "" } }));

    auto [outputs, position] = io_.query_output_devices();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "system");
    EXPECT_EQ(position, 0u);
    EXPECT_TRUE(log_.contains("device id 0 'system' 2 [ 48000 ] [default]"));
}

// Each open is a start of the engine: the first (the program's start) and
// restarts asking the same leave a refused rate to the log; a new request is
// told once, and one the server honours withdraws it.
TEST_F(realtime_io_on_jack, a_refused_chosen_rate_is_told_once_per_change_not_per_start)
{
    struct row
    {
        int requested;
        reports told;
    };
    auto const refused = [](int rate) {
        return reports{ { error_type::warning,
                          fmt::format("Sample rate {} not supported, using 48000 instead",
                                      rate) } };
    };
    for (auto& r : std::vector<row>{
           { 96000, {} },
           { 96000, {} },
           { 88200, refused(88200) },
           { 88200, {} },
           { 96000, refused(96000) },
           { 48000, { { error_type::clear, "" } } },
         }) {
        owner o;
        settings wanted;
        wanted.sample_rate = r.requested;
        wanted.in_channels = 0;
        auto handle = o.start(io_, wanted);
        EXPECT_TRUE(handle.running()) << logged(log_);
        ASSERT_TRUE(o.prepared);
        EXPECT_EQ(o.prepared->sample_rate, 48000);
        EXPECT_EQ(o.errors, r.told) << r.requested;
    }
    EXPECT_EQ(log_.count("Sample rate 96000 not supported, using 48000 instead"), 3u)
      << logged(log_);
}

TEST_F(realtime_io_on_jack, our_own_client_is_in_neither_list_while_the_engine_runs)
{
    settings wanted;
    wanted.sample_rate = 48000;
    live_engine live{ io_, wanted };
    live.eng.start();
    ASSERT_TRUE(live.eng.running()) << logged(log_);

    // Any other JACK client sees our stream as a client of its own.
    std::vector<std::string> everyone;
    {
        RtAudio jack{ RtAudio::UNIX_JACK };
        for (unsigned i = 0; i < jack.getDeviceCount(); ++i)
            everyone.push_back(jack.getDeviceInfo(i).name);
    }
    EXPECT_NE(std::find(everyone.begin(), everyone.end(), jack_client_name), everyone.end());

    for (auto const& [devices, position] :
         { io_.query_output_devices(), io_.query_input_devices() }) {
        std::vector<std::string> names;
        for (auto const& d : devices)
            names.push_back(d.name);
        EXPECT_EQ(names, std::vector<std::string>{ "system" });
    }
    live.eng.stop();
}

} // namespace
} // namespace zan::audio
