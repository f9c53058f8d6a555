#pragma once

#include "lib/persist/vector.hpp"

namespace zan::audio {

// One channel being recorded: grows by appends on the user thread while
// snapshots of it are read elsewhere.
struct recording_buffer
{
    persist::vector<float> samples;
    int sample_rate = 0;

    bool operator==(recording_buffer const&) const = default;
};

struct recording_stereo_buffer
{
    recording_buffer left;
    recording_buffer right;

    bool operator==(recording_stereo_buffer const&) const = default;
};

} // namespace zan::audio
