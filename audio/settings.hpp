#pragma once

#include "audio/frames.hpp"
#include "util/enum_names.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace cereal {
class JSONOutputArchive;
class JSONInputArchive;
} // namespace cereal

namespace zan::audio {

// The numbers are libsamplerate's converter numbers and are passed to it as
// they are.
enum class resampling_type
{
    best = 0,
    medium = 1,
    fast = 2,
};

enum class error_type
{
    clear = 0,
    system = 1,
    config = 2,
    file = 3,
    // A configuration the device does not quite honour (a refused rate):
    // playback goes on, the user is told once.
    warning = 4,
};

} // namespace zan::audio

template<>
struct zan::util::enum_names<zan::audio::resampling_type>
{
    static constexpr std::array<std::string_view, 3> names{ "best", "medium", "fast" };
};

template<>
struct zan::util::enum_names<zan::audio::error_type>
{
    static constexpr std::array<std::string_view, 5> names{ "clear",
                                                            "system",
                                                            "config",
                                                            "file",
                                                            "warning" };
};

namespace zan::audio {

using util::to_enum;
using util::to_string;

// The rate of settings nobody chose. A live device that does not offer it
// opens at its own rate without a word: the user never asked for this one.
inline constexpr int default_sample_rate = 44100;

// What the engine asks of a backend; a backend reports back the settings
// actually in force.
struct settings
{
    std::string device;
    int channels = 2;
    int sample_rate = default_sample_rate;
    frames_t buffer_size = 1024;
    resampling_type resampling = resampling_type::fast;
    int bit_depth = 16;
    double compression = 0.25;
    std::string input_device;
    int in_channels = 2;
    frames_t system_latency = 0;

    bool operator==(settings const&) const = default;
};

// The "audio" record of the settings file. Reading keeps the default of every
// key that is missing and rejects an unknown resampling name.
void save(cereal::JSONOutputArchive& ar, settings const& s);
void load(cereal::JSONInputArchive& ar, settings& s);

// The record alone as pretty-printed JSON text (four-space indentation).
std::string to_json(settings const& s);
// Throws on malformed JSON or an unknown resampling name.
settings settings_from_json(std::string const& text);

} // namespace zan::audio
