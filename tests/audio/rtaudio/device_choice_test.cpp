#include "audio/device_choice.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zan::audio {
namespace {

RtAudio::DeviceInfo device(std::string name, unsigned out, unsigned in, std::vector<unsigned> rates = {44100, 48000})
{
    RtAudio::DeviceInfo info;
    info.probed = true;
    info.name = std::move(name);
    info.outputChannels = out;
    info.inputChannels = in;
    info.sampleRates = std::move(rates);
    return info;
}

RtAudio::DeviceInfo default_output(RtAudio::DeviceInfo info)
{
    info.isDefaultOutput = true;
    return info;
}

RtAudio::DeviceInfo default_input(RtAudio::DeviceInfo info)
{
    info.isDefaultInput = true;
    return info;
}

RtAudio::DeviceInfo unprobed(RtAudio::DeviceInfo info)
{
    info.probed = false;
    return info;
}

settings wanted(std::string out, int channels, std::string in, int in_channels, int rate = 48000)
{
    settings s;
    s.device = std::move(out);
    s.channels = channels;
    s.input_device = std::move(in);
    s.in_channels = in_channels;
    s.sample_rate = rate;
    return s;
}

TEST(device_choice, sample_rate_falls_to_nearest_supported_rate)
{
    struct row { std::vector<int> candidates; int requested; int chosen; };
    for (auto& r : std::vector<row>{
             {{44100, 96000}, 48000, 44100},
             {{44100, 48000}, 22050, 44100},
             {{44100, 48000}, 96000, 48000},
             {{44100, 48000}, 48000, 48000},
             {{48000}, 44100, 48000},
         })
        EXPECT_EQ(choose_sample_rate(r.candidates, r.requested), r.chosen) << r.requested;
}

TEST(device_choice, changed_rate_is_reported_and_kept_rate_is_not)
{
    std::vector devices{default_output(device("card", 2, 0, {96000, 44100}))};
    auto changed = plan_stream(devices, wanted("card", 2, "", 0, 48000), false);
    EXPECT_EQ(changed.sample_rate, 44100);
    EXPECT_EQ(changed.config_message, "Sample rate 48000 not supported, using 44100 instead");

    auto kept = plan_stream(devices, wanted("card", 2, "", 0, 96000), false);
    EXPECT_EQ(kept.sample_rate, 96000);
    EXPECT_EQ(kept.config_message, "");
}

TEST(device_choice, duplex_rate_comes_from_rates_both_devices_support)
{
    std::vector devices{device("out", 2, 0, {44100, 48000, 96000}), device("in", 0, 2, {48000, 96000})};
    auto plan = plan_stream(devices, wanted("out", 2, "in", 2, 44100), false);
    EXPECT_EQ(plan.sample_rate, 48000);
    EXPECT_EQ(plan.config_message, "Sample rate 44100 not supported, using 48000 instead");
}

TEST(device_choice, no_candidate_rate_keeps_requested_rate_with_its_message)
{
    std::vector devices{device("out", 2, 0, {44100}), device("in", 0, 2, {48000}), device("bare", 2, 0, {})};
    auto duplex = plan_stream(devices, wanted("out", 2, "in", 2, 32000), false);
    EXPECT_EQ(duplex.sample_rate, 32000);
    EXPECT_EQ(duplex.config_message,
              "The selected input/output audio devices don't support a common sample rate.\n"
              "Audio will be disabled. Please choose another audio device combination.");

    auto output_only = plan_stream(devices, wanted("bare", 2, "", 0, 32000), false);
    EXPECT_EQ(output_only.sample_rate, 32000);
    EXPECT_EQ(output_only.config_message,
              "Invalid audio output device. Please choose another device for audio output.");
}

TEST(device_choice, device_falls_back_to_named_then_last_default_then_index_zero)
{
    std::vector devices{
        device("first", 2, 2),
        default_output(device("sys", 2, 0)),
        unprobed(device("wanted", 2, 0)),
        device("default", 2, 0),
        device("input only", 0, 2),
    };
    struct row { std::vector<RtAudio::DeviceInfo> devices; std::string name; unsigned chosen; };
    for (auto& r : std::vector<row>{
             {devices, "first", 0},
             {devices, "missing", 3},      // the last default wins
             {devices, "wanted", 3},       // unprobed devices are never chosen by name
             {devices, "input only", 3},   // nor devices without output
             {{device("a", 2, 0), device("b", 2, 0)}, "missing", 0},
         })
        EXPECT_EQ(plan_stream(r.devices, wanted(r.name, 2, "", 0), false).output_device, r.chosen) << r.name;
}

TEST(device_choice, output_device_missing_or_unprobed_is_an_error)
{
    std::vector<RtAudio::DeviceInfo> none;
    EXPECT_THROW(
        {
            try {
                plan_stream(none, wanted("card", 2, "", 0), false);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "error getting information for device: card");
                throw;
            }
        },
        std::runtime_error);
    std::vector devices{unprobed(device("card", 2, 0))};
    EXPECT_THROW(plan_stream(devices, wanted("card", 2, "", 0), false), std::runtime_error);
}

TEST(device_choice, input_is_opened_only_when_asked_for_and_found)
{
    std::vector devices{default_input(device("mic", 0, 4)), default_output(device("out", 2, 0))};
    auto none_asked = plan_stream(devices, wanted("out", 2, "mic", 0), false);
    EXPECT_FALSE(none_asked.input_device);
    EXPECT_EQ(none_asked.in_channels, 0);

    auto found = plan_stream(devices, wanted("out", 2, "mic", 8), false);
    EXPECT_EQ(found.input_device, 0u);
    EXPECT_EQ(found.in_channels, 4);

    auto by_default = plan_stream(devices, wanted("out", 2, "missing", 1), false);
    EXPECT_EQ(by_default.input_device, 0u);
    EXPECT_EQ(by_default.in_channels, 1);

    std::vector output_only{device("out", 2, 0), unprobed(device("mic", 0, 2))};
    auto not_found = plan_stream(output_only, wanted("out", 2, "mic", 2), false);
    EXPECT_FALSE(not_found.input_device);
    EXPECT_EQ(not_found.in_channels, 0);
}

TEST(device_choice, alsa_default_devices_open_at_most_two_channels)
{
    struct row { std::string name; bool alsa; int channels; };
    for (auto& r : std::vector<row>{
             {"default", true, 2},
             {"sysdefault", true, 2},
             {"hw:0", true, 8},
             {"default", false, 8},
         }) {
        std::vector devices{device(r.name, 8, 8)};
        auto plan = plan_stream(devices, wanted(r.name, 8, r.name, 8), r.alsa);
        EXPECT_EQ(plan.channels, r.channels) << r.name << " alsa " << r.alsa;
        EXPECT_EQ(plan.in_channels, r.channels) << r.name << " alsa " << r.alsa;
    }
}

TEST(device_choice, default_position_counts_only_listed_devices)
{
    std::vector devices{
        device("in", 0, 2),
        device("a", 2, 0),
        default_output(device("b", 2, 0)),
        device("default", 2, 0),
        default_output(unprobed(device("c", 2, 0))),
    };
    EXPECT_EQ(default_position(devices, direction::output), 2u);
    EXPECT_EQ(default_position(devices, direction::input), 0u);
    EXPECT_EQ(default_position({}, direction::output), 0u);
}

TEST(device_choice, audio_device_lists_rates_ascending)
{
    auto d = to_audio_device(device("card", 2, 0, {96000, 44100, 48000}));
    EXPECT_EQ(d.name, "card");
    EXPECT_EQ((std::vector<int>(d.sample_rates.begin(), d.sample_rates.end())), (std::vector<int>{44100, 48000, 96000}));
}

} // namespace
} // namespace zan::audio
