#pragma once

#include "audio/frames.hpp"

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
};

inline constexpr std::array<std::pair<resampling_type, std::string_view>, 3> resampling_type_names{{
    {resampling_type::best, "best"},
    {resampling_type::medium, "medium"},
    {resampling_type::fast, "fast"},
}};

inline constexpr std::array<std::pair<error_type, std::string_view>, 4> error_type_names{{
    {error_type::clear, "clear"},
    {error_type::system, "system"},
    {error_type::config, "config"},
    {error_type::file, "file"},
}};

namespace detail {

template <class Table, class E>
std::string_view name_in(Table const& table, E value)
{
    for (auto& [v, name] : table)
        if (v == value)
            return name;
    throw std::runtime_error{"unknown enum value"};
}

template <class Table>
auto value_in(Table const& table, std::string_view name)
{
    for (auto& [v, n] : table)
        if (n == name)
            return v;
    throw std::runtime_error{"unknown enum name"};
}

} // namespace detail

inline std::string_view to_string(resampling_type v) { return detail::name_in(resampling_type_names, v); }
inline std::string_view to_string(error_type v) { return detail::name_in(error_type_names, v); }

template <class E>
E to_enum(std::string_view name);

template <>
inline resampling_type to_enum<resampling_type>(std::string_view name)
{
    return detail::value_in(resampling_type_names, name);
}

template <>
inline error_type to_enum<error_type>(std::string_view name)
{
    return detail::value_in(error_type_names, name);
}

// What the engine asks of a backend; a backend reports back the settings
// actually in force.
struct settings
{
    std::string device;
    int channels = 2;
    int sample_rate = 44100;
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
