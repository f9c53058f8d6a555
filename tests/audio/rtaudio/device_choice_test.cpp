/*
 * Checks how output and input devices, channel counts and a sample rate are picked from a list of
 * devices, using lists built by hand instead of read from hardware. Small builders make one entry
 * and can be nested to change its flags; the list and a set of wanted settings then go to
 * `plan_stream`, and the tests inspect the plan it returns. The steps for rates, default positions
 * and reading devices are also called directly. The order of a list matters, because a plan names
 * its devices by their index in it.
 */
#include "audio/device_choice.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zan::audio {
namespace {

// Starts out probed and not a default, so a test that needs another state wraps the result in one
// of the builders below. A count of 0 makes the device unusable in that direction.
RtAudio::DeviceInfo device(std::string name,
                           unsigned out,
                           unsigned in,
                           std::vector<unsigned> rates = { 44100, 48000 })
{
    RtAudio::DeviceInfo info;
    info.probed = true;
    info.name = std::move(name);
    info.outputChannels = out;
    info.inputChannels = in;
    info.sampleRates = std::move(rates);
    return info;
}

// Takes and returns the entry by value, so the builders nest:
// `default_output(unprobed(device(...)))` is a flagged device that could not be read.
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

// An input channel count of 0 asks for no input, whatever input name is given.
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
    // Nearest is by distance in Hz: 48000 is 3900 from 44100 but 48000 from 96000, so 44100 is
    // chosen. A request below or above the whole list lands on its nearest end.
    struct row
    {
        std::vector<int> candidates;
        int requested;
        int chosen;
    };
    for (auto& r : std::vector<row>{
           { { 44100, 96000 }, 48000, 44100 },
           { { 44100, 48000 }, 22050, 44100 },
           { { 44100, 48000 }, 96000, 48000 },
           { { 44100, 48000 }, 48000, 48000 },
           { { 48000 }, 44100, 48000 },
         })
        EXPECT_EQ(choose_sample_rate(r.candidates, r.requested), r.chosen) << r.requested;
}

TEST(device_choice, a_refused_chosen_rate_is_a_warning_and_the_unchosen_default_says_nothing)
{
    // "card" lists its rates in descending order, so the choice cannot lean on a sorted list.
    // "out" and "in" share 48000 and 96000; a request for 32000 must give 48000, although 44100,
    // which "out" alone supports, is nearer.
    std::vector devices{ default_output(device("card", 2, 0, { 96000, 44100 })),
                         device("jack", 2, 0, { 48000 }),
                         device("out", 2, 0, { 44100, 48000, 96000 }),
                         device("in", 0, 2, { 48000, 96000 }) };
    struct row
    {
        std::string out;
        std::string in;
        int requested;
        int chosen;
        std::string warning;
    };
    for (auto& r : std::vector<row>{
           { "card", "", 48000, 44100, "Sample rate 48000 not supported, using 44100 instead" },
           { "card", "", 96000, 96000, "" },
           // Nobody chose it: the device's own rate, without a word.
           { "jack", "", default_sample_rate, 48000, "" },
           { "jack", "", 96000, 48000, "Sample rate 96000 not supported, using 48000 instead" },
           // Duplex: the rates both devices share.
           { "out", "in", 32000, 48000, "Sample rate 32000 not supported, using 48000 instead" },
           { "out", "in", default_sample_rate, 48000, "" },
         }) {
        auto plan =
          plan_stream(devices, wanted(r.out, 2, r.in, r.in.empty() ? 0 : 2, r.requested), false);
        EXPECT_EQ(plan.sample_rate, r.chosen) << r.out << " " << r.requested;
        EXPECT_EQ(plan.rate_message, r.warning) << r.out << " " << r.requested;
        EXPECT_EQ(plan.config_message, "") << r.out << " " << r.requested;
    }
}

TEST(device_choice, no_candidate_rate_keeps_requested_rate_with_its_message)
{
    // Two ways to end up with no candidate: "out" and "in" have no rate in common, and "bare"
    // lists none. The requested 32000 appears in no list, so finding it in the plan shows that it
    // was passed through, not picked.
    std::vector devices{ device("out", 2, 0, { 44100 }),
                         device("in", 0, 2, { 48000 }),
                         device("bare", 2, 0, {}) };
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
    // "default" carries no default flag and qualifies by its name; as index 3 it is chosen ahead
    // of the flagged "sys" at 1. Indexes count the unusable entries too, which is why it is 3
    // although "wanted" before it is unprobed.
    std::vector devices{
        device("first", 2, 2),
        default_output(device("sys", 2, 0)),
        unprobed(device("wanted", 2, 0)),
        device("default", 2, 0),
        device("input only", 0, 2),
    };
    struct row
    {
        std::vector<RtAudio::DeviceInfo> devices;
        std::string name;
        unsigned chosen;
    };
    for (auto& r : std::vector<row>{
           { devices, "first", 0 },
           { devices, "missing", 3 },    // the last default wins
           { devices, "wanted", 3 },     // unprobed devices are never chosen by name
           { devices, "input only", 3 }, // nor devices without output
           { { device("a", 2, 0), device("b", 2, 0) }, "missing", 0 },
         })
        EXPECT_EQ(plan_stream(r.devices, wanted(r.name, 2, "", 0), false).output_device, r.chosen)
          << r.name;
}

TEST(device_choice, output_device_missing_or_unprobed_is_an_error)
{
    // The element type is spelled out because an empty list gives the compiler nothing to deduce
    // it from.
    std::vector<RtAudio::DeviceInfo> none;
    EXPECT_THROW(
      {
          try {
              // The inner handler checks the text and rethrows, so that `EXPECT_THROW` still sees
              // the exception and its type; without the rethrow the test would fail.
              plan_stream(none, wanted("card", 2, "", 0), false);
          } catch (const std::runtime_error& e) {
              EXPECT_STREQ(e.what(), "error getting information for device: card");
              throw;
          }
      },
      std::runtime_error);
    // The name matches, but falling back does not help either: index 0 is this same unprobed
    // device.
    std::vector devices{ unprobed(device("card", 2, 0)) };
    EXPECT_THROW(plan_stream(devices, wanted("card", 2, "", 0), false), std::runtime_error);
}

TEST(device_choice, input_is_opened_only_when_asked_for_and_found)
{
    std::vector devices{ default_input(device("mic", 0, 4)), default_output(device("out", 2, 0)) };
    auto none_asked = plan_stream(devices, wanted("out", 2, "mic", 0), false);
    EXPECT_FALSE(none_asked.input_device);
    EXPECT_EQ(none_asked.in_channels, 0);

    // The channel count is the smaller of wanted and offered: 8 wanted from a device with 4 gives
    // 4, while 1 wanted below stays 1.
    auto found = plan_stream(devices, wanted("out", 2, "mic", 8), false);
    EXPECT_EQ(found.input_device, 0u);
    EXPECT_EQ(found.in_channels, 4);

    auto by_default = plan_stream(devices, wanted("out", 2, "missing", 1), false);
    EXPECT_EQ(by_default.input_device, 0u);
    EXPECT_EQ(by_default.in_channels, 1);

    // With "mic" unprobed and "out" having no input channels, nothing can serve as input, so the 2
    // wanted channels drop to 0 and the plan is for output alone.
    std::vector output_only{ device("out", 2, 0), unprobed(device("mic", 0, 2)) };
    auto not_found = plan_stream(output_only, wanted("out", 2, "mic", 2), false);
    EXPECT_FALSE(not_found.input_device);
    EXPECT_EQ(not_found.in_channels, 0);
}

TEST(device_choice, alsa_default_devices_open_at_most_two_channels)
{
    // The device offers 8 channels and 8 are wanted, so a result of 2 can come only from the
    // limit. It takes both an ALSA stream and one of the two default names: "hw:0" under ALSA and
    // "default" elsewhere keep all 8.
    struct row
    {
        std::string name;
        bool alsa;
        int channels;
    };
    for (auto& r : std::vector<row>{
           { "default", true, 2 },
           { "sysdefault", true, 2 },
           { "hw:0", true, 8 },
           { "default", false, 8 },
         }) {
        std::vector devices{ device(r.name, 8, 8) };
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
    // For output, "in" has no channels and "c" is unprobed, so neither is counted: "a" is 0, "b"
    // is 1 and "default" is 2, though its index in the full list is 3. The flag on "c" has no
    // effect.
    EXPECT_EQ(default_position(devices, direction::output), 2u);
    EXPECT_EQ(default_position(devices, direction::input), 0u);
    // An empty list gives 0, so a caller must not take the result as proof that a device exists
    // there.
    EXPECT_EQ(default_position({}, direction::output), 0u);
}

// JACK clients come and go: one that leaves between the count and its read
// makes RtAudio throw for that index.
TEST(device_choice, a_device_that_vanished_while_read_is_skipped_and_the_others_keep_their_index)
{
    std::vector source{ device("a", 2, 0),
                        device("gone", 2, 2),
                        default_output(device("b", 2, 2)) };
    auto reads = 0;
    // The count of 4 is one more than `source` holds, so index 1 fails in the middle and index 3
    // at the end. `reads` goes up before the throw, which shows that a failure does not stop the
    // loop.
    auto devices = read_devices(
      4,
      [&](unsigned i) {
          ++reads;
          if (i == 1 || i >= source.size())
              throw RtAudioError{ "RtApiJack::getDeviceInfo: device ID is invalid!",
                                  RtAudioError::INVALID_USE };
          return source[i];
      },
      false);
    EXPECT_EQ(reads, 4);
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].name, "a");
    EXPECT_FALSE(devices[1].probed);
    EXPECT_EQ(devices[2].name, "b");
    EXPECT_FALSE(devices[3].probed);
    // Two numberings meet here: "b" is at position 1 among the usable outputs but at index 2 in
    // the full list, which is what a plan refers to. Asking for "gone" falls back to "b", the
    // default.
    EXPECT_EQ(default_position(devices, direction::output), 1u);
    EXPECT_EQ(plan_stream(devices, wanted("b", 2, "b", 2), false).output_device, 2u);
    EXPECT_EQ(plan_stream(devices, wanted("gone", 2, "", 0), false).output_device, 2u);
}

TEST(device_choice, our_own_jack_clients_are_no_device)
{
    // A name counts as our own when it is the client name alone or followed by a dash and digits.
    // A bare dash, a letter after the digits or text joined straight on makes it someone else's.
    struct row
    {
        std::string name;
        bool own;
    };
    for (auto& r : std::vector<row>{
           { jack_client_name, true },
           { std::string{ jack_client_name } + "-01", true },
           { std::string{ jack_client_name } + "-", false },
           { std::string{ jack_client_name } + "-1a", false },
           { std::string{ jack_client_name } + "zibar", false },
           { "system", false },
         }) {
        EXPECT_EQ(is_own_jack_client(r.name), r.own) << r.name;
        std::vector source{ device(r.name, 2, 2) };
        auto const read = [&](unsigned i) { return source[i]; };
        // An own client stays in the result as an unprobed entry instead of being removed, so the
        // indexes of the devices after it do not shift. The last argument says whether the devices
        // are JACK clients.
        EXPECT_EQ(read_devices(1, read, true)[0].probed, !r.own) << r.name;
        EXPECT_TRUE(read_devices(1, read, false)[0].probed) << r.name << " is no JACK client";
    }
}

TEST(device_choice, audio_device_lists_rates_ascending)
{
    auto d = to_audio_device(device("card", 2, 0, { 96000, 44100, 48000 }));
    EXPECT_EQ(d.name, "card");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<int>(d.sample_rates.begin(), d.sample_rates.end())),
              (std::vector<int>{ 44100, 48000, 96000 }));
}

} // namespace
} // namespace zan::audio
