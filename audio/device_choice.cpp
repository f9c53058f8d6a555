/*
 * Turns RtAudio's device descriptions and the settings into the parameters of one stream open.
 * read_devices builds the list, and plan_stream picks from it an output, an optional input, their
 * channel counts and a rate both can run at. The functions keep no state between calls. A device
 * is identified by its position in the list passed in, so entries that must not be used are marked
 * unprobed rather than removed.
 */
#include "audio/device_choice.hpp"

#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace zan::audio {

namespace {

unsigned channel_count(const RtAudio::DeviceInfo& info, direction dir)
{
    return dir == direction::output ? info.outputChannels : info.inputChannels;
}

int opened_channels(const RtAudio::DeviceInfo& info, direction dir, int wanted, bool alsa)
{
    // The outer bound turns a negative wanted count into 0 channels.
    return std::max(0, std::min(wanted, channel_limit(info.name, channel_count(info, dir), alsa)));
}

} // namespace

bool is_usable(const RtAudio::DeviceInfo& info, direction dir)
{
    return info.probed && channel_count(info, dir) != 0;
}

bool is_default_choice(const RtAudio::DeviceInfo& info, direction dir)
{
    auto system_default = dir == direction::output ? info.isDefaultOutput : info.isDefaultInput;
    return system_default || info.name == "default";
}

int channel_limit(const std::string& name, unsigned count, bool alsa)
{
    // Bounded while still unsigned, so a huge count cannot turn negative in the conversion to int.
    auto limit = static_cast<int>(std::min<unsigned>(count, 1u << 16));
    if (alsa && (name == "default" || name == "sysdefault"))
        return std::min(limit, 2);
    return limit;
}

std::optional<unsigned> choose_device(std::span<const RtAudio::DeviceInfo> devices,
                                      const std::string& name,
                                      direction dir)
{
    // An exact name returns at once, even when a default device came earlier in the list; the
    // fallback is used only after the whole list has been searched.
    std::optional<unsigned> fallback;
    for (unsigned i = 0; i < devices.size(); ++i) {
        auto& info = devices[i];
        if (!is_usable(info, dir))
            continue;
        if (info.name == name)
            return i;
        if (is_default_choice(info, dir))
            fallback = i;
    }
    return fallback;
}

int choose_sample_rate(std::span<const int> candidates, int requested)
{
    // With candidates 44100, 48000 and 96000, a request for 50000 finds 96000 here and steps back
    // to 48000. A request for 22050 finds the first entry, which has nothing before it, so 44100
    // is returned.
    auto above = std::upper_bound(candidates.begin(), candidates.end(), requested);
    if (above == candidates.begin())
        return candidates.front();
    return *std::prev(above);
}

std::size_t default_position(std::span<const RtAudio::DeviceInfo> devices, direction dir)
{
    // Counts usable devices only, so it can differ from the RtAudio index: if device 0 is unusable
    // and device 2 is the default, the position is 1.
    std::size_t position = 0;
    std::size_t listed = 0;
    for (auto& info : devices) {
        if (!is_usable(info, dir))
            continue;
        if (is_default_choice(info, dir))
            position = listed;
        ++listed;
    }
    return position;
}

bool is_own_jack_client(const std::string& name)
{
    std::string_view const base = jack_client_name;
    if (name.compare(0, base.size(), base) != 0)
        return false;
    auto const rest = std::string_view{ name }.substr(base.size());
    if (rest.empty())
        return true;
    // "Zan-12" matches, while "Zan-" and "Zan-a" do not; the size check rejects the lone dash, for
    // which all_of would be true over an empty range.
    return rest.size() > 1 && rest.front() == '-' &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<RtAudio::DeviceInfo>
read_devices(unsigned count, const std::function<RtAudio::DeviceInfo(unsigned)>& read, bool jack)
{
    std::vector<RtAudio::DeviceInfo> devices;
    devices.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        try {
            devices.push_back(read(i));
        } catch (const std::exception& e) {
            // JACK clients come and go; the list is read again at every open.
            logging::warn("audio device {} went away while the devices were read: {}", i, e.what());
            // The empty entry takes up index i, so the next device read still lands at its own
            // index.
            devices.emplace_back();
            continue;
        }
        if (jack && is_own_jack_client(devices.back().name))
            devices.back().probed = false;
    }
    return devices;
}

bool has_output_device(std::span<const RtAudio::DeviceInfo> devices)
{
    return std::any_of(devices.begin(), devices.end(), [](auto const& info) {
        return is_usable(info, direction::output);
    });
}

audio_device to_audio_device(const RtAudio::DeviceInfo& info)
{
    std::vector<int> rates(info.sampleRates.begin(), info.sampleRates.end());
    // Both common_sample_rates and choose_sample_rate search these rates as an ascending list.
    std::sort(rates.begin(), rates.end());
    return { info.name, persist::array<int>(rates.begin(), rates.end()) };
}

stream_plan plan_stream(std::span<const RtAudio::DeviceInfo> devices, const settings& s, bool alsa)
{
    stream_plan plan;
    // Without a match or a default, device 0 is tried; the check below then rejects an empty list
    // or an unprobed entry.
    plan.output_device = choose_device(devices, s.device, direction::output).value_or(0);
    if (plan.output_device >= devices.size() || !devices[plan.output_device].probed)
        throw std::runtime_error{ fmt::format("error getting information for device: {}",
                                              s.device) };
    auto& output = devices[plan.output_device];
    plan.channels = opened_channels(output, direction::output, s.channels, alsa);

    auto rates = to_audio_device(output).sample_rates;
    if (s.in_channels > 0) {
        plan.input_device = choose_device(devices, s.input_device, direction::input);
        // When no input is found, in_channels stays 0 and the output's rates alone decide.
        if (plan.input_device) {
            auto& input = devices[*plan.input_device];
            plan.in_channels = opened_channels(input, direction::input, s.in_channels, alsa);
            rates = common_sample_rates(rates, to_audio_device(input).sample_rates);
        }
    }

    // Without a usable rate the requested one stays in the plan, and config_message carries the
    // problem instead of an exception.
    plan.sample_rate = s.sample_rate;
    if (rates.empty()) {
        plan.config_message =
          plan.input_device
            ? "The selected input/output audio devices don't support a common sample rate.\n"
              "Audio will be disabled. Please choose another audio device combination."
            : "Invalid audio output device. Please choose another device for audio output.";
    } else {
        plan.sample_rate = choose_sample_rate({ rates.begin(), rates.end() }, s.sample_rate);
        if (plan.sample_rate != s.sample_rate && s.sample_rate != default_sample_rate)
            plan.rate_message = fmt::format(
              "Sample rate {} not supported, using {} instead", s.sample_rate, plan.sample_rate);
    }
    return plan;
}

} // namespace zan::audio
