/*
 * Describes audio devices and an abstract stream backend. A caller hands start its settings and
 * three callbacks, then owns the returned handle, through which the stream is queried, stepped or
 * closed.
 */
#pragma once

// Stand-ins for the audio types still to land on this branch.
#include "audio/settings.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace zan::audio {

struct audio_device
{
    std::string name;
    std::vector<int> sample_rates;
};

// Both lists must be sorted ascending, as std::set_intersection requires. {44100, 48000} and
// {48000, 96000} give {48000}; lists with no rate in common give an empty result.
inline std::vector<int> common_sample_rates(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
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
        // Virtual because handle deletes the implementation through this base type.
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
