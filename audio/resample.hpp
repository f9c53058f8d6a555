#pragma once

#include "audio/buffer.hpp"
#include "audio/settings.hpp"

// Offline sample-rate conversion in one pass, at libsamplerate's best quality
// unless told otherwise. Any thread but the audio thread.
namespace zan::audio {

// A rate of 0 or the buffer's own returns the buffer itself, shared.
buffer resample(const buffer& in, int rate, resampling_type quality = resampling_type::best);

// Sides that share one array are converted once and still share the result.
stereo_buffer resample(const stereo_buffer& in,
                       int rate,
                       resampling_type quality = resampling_type::best);

} // namespace zan::audio
