#pragma once

#include "lib/persist/array.hpp"

#include <string>

namespace zan::audio {

// A device as the live backend lists it.
struct audio_device
{
    std::string name;
    // Ascending.
    persist::array<int> sample_rates;

    bool operator==(audio_device const&) const = default;
};

// The rates present in both ascending lists, ascending.
persist::array<int> common_sample_rates(persist::array<int> const& a, persist::array<int> const& b);

} // namespace zan::audio
