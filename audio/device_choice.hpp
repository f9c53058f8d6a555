#pragma once

#include "audio/audio_device.hpp"
#include "audio/settings.hpp"

#include <rtaudio/RtAudio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zan::audio {

// Which side of a device a choice is about.
enum class direction
{
    output,
    input
};

// What one stream open asks of RtAudio. It is chosen from the device
// descriptions alone, so the choice is checked without audio hardware.
struct stream_plan
{
    unsigned output_device = 0; // index in RtAudio's device list
    int channels = 0;
    std::optional<unsigned> input_device;
    int in_channels = 0;
    int sample_rate = 0;
    // Reported as a configuration error before the open; empty when none.
    std::string config_message;
    // A rate the user chose that the devices refuse, told as a warning; empty
    // when the rate is kept or the setting is still the default, which only
    // asks for the device's own rate.
    std::string rate_message;
};

// The JACK client name of our streams. JACK makes a taken name unique by
// appending "-" and a number.
inline constexpr char jack_client_name[] = "Zan";

// Whether a JACK device (a client) is one of this application's streams, as
// our own ports are no device to play to.
bool is_own_jack_client(const std::string& name);

// Reads `count` devices one by one. A device that vanished between the count
// and its read (RtAudio then throws) is kept as an unprobed entry, so the
// others keep their indices and nothing is chosen or listed in its place.
// With `jack`, our own clients are kept out the same way.
std::vector<RtAudio::DeviceInfo>
read_devices(unsigned count, const std::function<RtAudio::DeviceInfo(unsigned)>& read, bool jack);

// Whether any device can be opened for output.
bool has_output_device(std::span<const RtAudio::DeviceInfo> devices);

// A probed device with at least one channel on that side.
bool is_usable(const RtAudio::DeviceInfo& info, direction dir);

// The system default for that side, or a device literally named "default".
bool is_default_choice(const RtAudio::DeviceInfo& info, direction dir);

// The channel count a device can be opened with: ALSA's "default" and
// "sysdefault" claim more channels than they can open, so they get two.
int channel_limit(const std::string& name, unsigned count, bool alsa);

// The usable device named exactly `name`, else the last usable default one.
std::optional<unsigned> choose_device(std::span<const RtAudio::DeviceInfo> devices,
                                      const std::string& name,
                                      direction dir);

// `requested` when it is a candidate, else the nearest candidate below it,
// else the smallest. `candidates` is ascending and not empty.
int choose_sample_rate(std::span<const int> candidates, int requested);

// Index of the default device within the list of usable devices; 0 when none.
std::size_t default_position(std::span<const RtAudio::DeviceInfo> devices, direction dir);

audio_device to_audio_device(const RtAudio::DeviceInfo& info);

// The whole choice for one open. Throws std::runtime_error when the output
// device that would be opened does not exist or was not probed.
stream_plan plan_stream(std::span<const RtAudio::DeviceInfo> devices, const settings& s, bool alsa);

} // namespace zan::audio
