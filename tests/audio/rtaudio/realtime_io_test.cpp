#include "audio/realtime_io_rtaudio.hpp"

#include "tests/audio/rtaudio/frame_clock.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zan::audio {
namespace {

using namespace std::chrono_literals;

// What the backend reported to its owner, as the engine would receive it.
struct owner
{
    std::optional<settings> prepared;
    std::vector<std::pair<error_type, std::string>> errors;
    std::function<void(frames_t, float**, float**, frames_t)> on_block = [](frames_t, float**, float**, frames_t) {};

    io_interface::handle start(realtime_io& io, settings s)
    {
        return io.start(
            std::move(s), [this](settings const& in_force) { prepared = in_force; },
            [this](frames_t n, float** out, float** in, frames_t step) { on_block(n, out, in, step); },
            [this](error_type type, const std::string& text) { errors.emplace_back(type, text); });
    }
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
    owner owner_;
};

using realtime_io_without_server = backend_test<no_jack_server>;

TEST_F(realtime_io_without_server, start_without_any_device_is_logged_and_not_running)
{
    auto handle = owner_.start(io_, settings{});
    EXPECT_FALSE(handle.running());
    EXPECT_FALSE(owner_.prepared);
    EXPECT_TRUE(log_.contains("audio engine start: "));
    for (auto& [type, text] : owner_.errors)
        EXPECT_NE(type, error_type::clear) << text;

    auto [outputs, position] = io_.query_output_devices();
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(position, 0u);
    auto [inputs, input_position] = io_.query_input_devices();
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(input_position, 0u);
}

TEST_F(realtime_io_without_server, misuse_is_refused_with_its_texts)
{
    realtime_io other;
    auto handle = owner_.start(io_, settings{});
    expect_runtime_error([&] { owner_.start(io_, settings{}); }, "audio interface already started");
    expect_runtime_error([&] { owner_.start(other, settings{}); }, "only one realtime_io can exist at a time!");
    expect_runtime_error([&] { handle.step(256); }, "can not step realtime_io");

    handle.close();
    handle.close();
    EXPECT_FALSE(handle.running());
    EXPECT_EQ(log_.count("stopped audio engine"), 1u);

    // Once closed, any realtime_io may open again.
    auto again = owner_.start(other, settings{});
    again.reset();
    EXPECT_EQ(log_.count("stopped audio engine"), 2u);
}

class realtime_io_on_jack : public backend_test<test::jack_server>
{
protected:
    void SetUp() override { ASSERT_TRUE(server_.ready()) << server_.problem(); }
};

TEST_F(realtime_io_on_jack, stream_runs_at_the_device_clock_with_input)
{
    test::frame_clock clock{48000};
    owner_.on_block = [&](frames_t n, float**, float** in, frames_t) { clock.block(n, in != nullptr); };
    settings wanted;
    wanted.sample_rate = 48000;
    wanted.buffer_size = 256;
    auto handle = owner_.start(io_, wanted);
    ASSERT_TRUE(handle.running()) << logged(log_);
    ASSERT_TRUE(owner_.prepared);
    EXPECT_EQ(owner_.prepared->device, "system");
    EXPECT_EQ(owner_.prepared->input_device, "system");
    EXPECT_EQ(owner_.prepared->channels, 2);
    EXPECT_EQ(owner_.prepared->in_channels, 2);
    EXPECT_EQ(owner_.prepared->sample_rate, 48000);
    EXPECT_EQ(owner_.prepared->buffer_size, 256);
    EXPECT_EQ(owner_.errors, (std::vector<std::pair<error_type, std::string>>{{error_type::clear, ""}}));

    ASSERT_TRUE(clock.wait(20s)) << "the stream delivered no second of frames";
    EXPECT_NEAR(clock.frames_per_second(), 48000.0, 48000.0 * 0.25);
    EXPECT_EQ(clock.frames_without_input(), 0);

    handle.reset();
    EXPECT_TRUE(log_.contains("stopped audio engine"));
    EXPECT_FALSE(log_.contains("audio engine start: "));
}

TEST_F(realtime_io_on_jack, unsupported_rate_falls_back_to_the_server_rate)
{
    settings wanted;
    wanted.sample_rate = 44100;
    wanted.in_channels = 0;
    auto handle = owner_.start(io_, wanted);
    EXPECT_TRUE(handle.running()) << logged(log_);
    ASSERT_TRUE(owner_.prepared);
    EXPECT_EQ(owner_.prepared->sample_rate, 48000);
    EXPECT_EQ(owner_.prepared->input_device, "");
    EXPECT_EQ(owner_.prepared->in_channels, 0);
    EXPECT_EQ(owner_.errors, (std::vector<std::pair<error_type, std::string>>{
                                 {error_type::config, "Sample rate 44100 not supported, using 48000 instead"}}));

    auto [outputs, position] = io_.query_output_devices();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "system");
    EXPECT_EQ(position, 0u);
    EXPECT_TRUE(log_.contains("device id 0 'system' 2 [ 48000 ] [default]"));
}

} // namespace
} // namespace zan::audio
