/*
 * Cuts a frame range out of a stereo pair, one channel at a time unless both share their samples.
 */
#include "audio/buffer.hpp"

#include <algorithm>

namespace zan::audio {

namespace {

buffer slice_of(buffer const& b, frames_t start, frames_t length)
{
    auto size = b.size().value;
    auto first = std::clamp<std::int64_t>(start, 0, size);
    // Counted from the unclamped start: start -3 with length 5 gives [0, 2). The lower bound
    // `first` keeps the range from reversing.
    auto last = std::clamp<std::int64_t>(start + std::max<std::int64_t>(length, 0), first, size);
    auto data = b.samples.data();
    if (first == last)
        return { {}, b.sample_rate };
    return { persist::array<float>(data + first, data + last), b.sample_rate };
}

} // namespace

stereo_buffer stereo_buffer::slice(frames_t start, frames_t length) const
{
    if (shares_samples()) {
        // Cut once and reused, so shares_samples() still holds for the result.
        auto s = slice_of(left, start, length);
        return { s, { s.samples, right.sample_rate } };
    }
    return { slice_of(left, start, length), slice_of(right, start, length) };
}

} // namespace zan::audio
