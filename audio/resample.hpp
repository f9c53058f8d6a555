#pragma once

#include "audio/buffer.hpp"

// Offline sample-rate conversion in one pass at libsamplerate's best quality;
// playback converts on the fly instead. Any thread but the audio thread.
namespace zan::audio {

// A rate of 0 or the buffer's own returns the buffer itself, shared.
buffer resample(const buffer& in, int rate);

// Sides that share one array are converted once and still share the result.
stereo_buffer resample(const stereo_buffer& in, int rate);

} // namespace zan::audio
