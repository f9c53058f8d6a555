#pragma once

#include "audio/buffer.hpp"

namespace zan::model {

// Seconds of decoded audio; 0 for a buffer without a usable sample rate, so
// that a damaged buffer gives no length rather than an infinite one.
inline double audio_seconds(audio::stereo_buffer const& buffer)
{
    auto const rate = buffer.left.sample_rate;
    return rate > 0 ? buffer.frames().to_time(rate) : 0.0;
}

} // namespace zan::model
