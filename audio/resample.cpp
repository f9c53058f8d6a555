/*
 * Converts a whole buffer to another rate, each channel in a single libsamplerate call. The stereo
 * overload hands its sides to the mono one, which does the checks, sizes the output and throws on
 * failure.
 */
#include "audio/resample.hpp"

#include <samplerate.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::audio {

buffer resample(const buffer& in, int rate, resampling_type quality)
{
    if (rate == 0 || rate == in.sample_rate)
        return in;
    auto frames = in.samples.size();
    // With no frames there is nothing to convert, so only the rate changes and the ratio is never
    // computed.
    if (frames == 0)
        return buffer{ {}, rate };
    auto ratio = static_cast<double>(rate) / static_cast<double>(in.sample_rate);
    // Checked before the output is allocated: a ratio no converter takes
    // could otherwise ask for gigabytes first.
    if (!src_is_valid_ratio(ratio))
        throw std::runtime_error{ "sample rate converter error: ratio out of range" };
    // Rounded up, plus one spare frame: 1000 frames from 44100 to 48000 come to 1088.4, so 1090
    // are allocated.
    auto out = std::vector<float>(
      static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 1);

    auto data = SRC_DATA{};
    data.data_in = in.samples.data();
    data.data_out = out.data();
    data.input_frames = static_cast<long>(frames);
    data.output_frames = static_cast<long>(out.size());
    data.end_of_input = 1;
    data.src_ratio = ratio;
    if (auto error = src_simple(&data, static_cast<int>(quality), 1))
        throw std::runtime_error{ std::string{ "sample rate converter error: " } +
                                  src_strerror(error) };
    // Output space that runs out is not an error to src_simple; it shows only as input left
    // unread.
    if (data.input_frames_used < data.input_frames)
        throw std::runtime_error{ "sample rate conversion should use all frames!" };
    // Drops the allocated frames the converter did not fill.
    out.resize(static_cast<std::size_t>(data.output_frames_gen));
    return buffer{ persist::array<float>{ std::move(out) }, rate };
}

stereo_buffer resample(const stereo_buffer& in, int rate, resampling_type quality)
{
    if (rate == 0 || rate == in.left.sample_rate)
        return in;
    if (in.shares_samples()) {
        auto side = resample(in.left, rate, quality);
        return stereo_buffer{ side, side };
    }
    return stereo_buffer{ resample(in.left, rate, quality), resample(in.right, rate, quality) };
}

} // namespace zan::audio
