#pragma once

// Stand-ins for the audio value types until they land on this branch.
#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace zan::audio {

using frames_t = std::int64_t;

enum class error_type { clear = 0, system = 1, config = 2, file = 3 };
enum class resampling_type { best = 0, medium = 1, fast = 2 };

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
};

struct audio_device
{
    std::string name;
    std::vector<int> sample_rates;
};

inline std::vector<int> common_sample_rates(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

inline std::string settings_json(const settings& s)
{
    return fmt::format("{{\"device\": \"{}\", \"channels\": {}, \"sample_rate\": {}, \"buffer_size\": {}, "
                       "\"input_device\": \"{}\", \"in_channels\": {}, \"system_latency\": {}}}",
                       s.device, s.channels, s.sample_rate, s.buffer_size, s.input_device, s.in_channels,
                       s.system_latency);
}

class io_interface
{
public:
    using prepare_fn = std::function<void(settings)>;
    using process_fn = std::function<void(frames_t, float**, float**, frames_t)>;
    using error_fn = std::function<void(error_type, const std::string&)>;

    class handle_impl
    {
    public:
        virtual ~handle_impl() = default;
        virtual bool running() const = 0;
        virtual void close() = 0;
        virtual void step(frames_t) = 0;
    };
    using handle = std::unique_ptr<handle_impl>;

    virtual ~io_interface() = default;
    virtual handle start(settings, prepare_fn, process_fn, error_fn) = 0;
    virtual bool is_async() const = 0;
};

} // namespace zan::audio
