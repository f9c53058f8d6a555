#include "dsp/limiter/processor_state.hpp"

#include <algorithm>

namespace zan::dsp::limiter {

void prepare_for(processor_state& state, double sample_rate, std::int64_t buffer_size)
{
    state.core.update_samplerate(sample_rate);
    state.scratch.assign(static_cast<std::size_t>(2 * std::max<std::int64_t>(buffer_size, 1)), 0.0);
}

bool process_channels(processor_state& state, float** outputs, int channels, std::int64_t frames)
{
    if (channels <= 0)
        return false;
    float* left = outputs[0];
    float* right = channels == 1 ? outputs[0] : outputs[1];
    const std::int64_t capacity = static_cast<std::int64_t>(state.scratch.size() / 2);
    double* halves[] = { state.scratch.data(), state.scratch.data() + capacity };

    // Blocks longer than the prepared size are taken in pieces rather than overrunning.
    for (std::int64_t start = 0; capacity > 0 && start < frames; start += capacity) {
        const auto n = static_cast<int>(std::min(capacity, frames - start));
        std::copy_n(left + start, n, halves[0]);
        std::copy_n(right + start, n, halves[1]);
        state.core.process_block_stereo(halves, n);
        std::copy_n(halves[0], n, left + start);
        std::copy_n(halves[1], n, right + start);
    }
    return true;
}

} // namespace zan::dsp::limiter
