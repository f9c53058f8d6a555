#pragma once

#include "audio/frames.hpp"
#include "lib/persist/array.hpp"

namespace zan::audio {

// One channel of float samples. Copies share the sample data, so a buffer can
// be read on the real-time thread, by the views and by background jobs at once.
struct buffer
{
    persist::array<float> samples;
    int sample_rate = 0;

    frames_t size() const { return static_cast<std::int64_t>(samples.size()); }

    bool operator==(buffer const&) const = default;
};

// A stereo pair. Audio from a mono file shares one sample array in both
// channels; every operation keeps working on two channels.
struct stereo_buffer
{
    buffer left;
    buffer right;

    // Both channels over the same samples.
    static stereo_buffer from_mono(buffer const& b) { return { b, b }; }

    // The frame count is that of the left channel.
    frames_t frames() const { return left.size(); }

    // True when both channels share one sample array.
    bool shares_samples() const { return left.samples.data() == right.samples.data(); }

    // Frames [start, start + length), each bound clamped to the channel; a
    // shared array stays shared in the slice. length must not be negative.
    stereo_buffer slice(frames_t start, frames_t length) const;

    bool operator==(stereo_buffer const&) const = default;
};

} // namespace zan::audio
