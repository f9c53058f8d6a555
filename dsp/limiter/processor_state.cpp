/*
 * Runs the stereo core over the engine's float buffers by way of a double-precision scratch.
 * prepare sizes the scratch and the delay lines; process works within those sizes and delays the
 * channels past the second by the core's current latency. Until prepare has run the scratch is
 * empty, and process leaves the first two channels as they are.
 */
#include "dsp/limiter/processor_state.hpp"

#include <algorithm>
#include <cstdint>

namespace zan::dsp::limiter {

void prepare(std::shared_ptr<processor_state> const& state, audio::settings const& settings)
{
    state->core.update_samplerate(settings.sample_rate);
    const std::int64_t block = std::max<std::int64_t>(settings.buffer_size, 1);
    state->scratch.assign(static_cast<std::size_t>(2 * block), 0.0);
    state->further.assign(static_cast<std::size_t>(std::max(settings.channels - 2, 0)),
                          delay_line{});
    for (auto& line : state->further)
        line.reserve(limiter::latency_at(settings.sample_rate));
}

bool process(std::shared_ptr<processor_state> const& state, audio::context const& ctx)
{
    if (ctx.channels <= 0)
        return false;
    float* left = ctx.outputs[0];
    // With one channel both halves take the same input, and the right half, copied back last, is
    // what remains.
    float* right = ctx.channels == 1 ? ctx.outputs[0] : ctx.outputs[1];
    const std::int64_t frames = ctx.frames;
    const auto capacity = static_cast<std::int64_t>(state->scratch.size() / 2);
    double* halves[] = { state->scratch.data(), state->scratch.data() + capacity };

    // Blocks longer than the prepared size are taken in pieces rather than overrunning.
    for (std::int64_t start = 0; capacity > 0 && start < frames; start += capacity) {
        // With a capacity of 512, 1200 frames run as 512, 512 and 176.
        const auto n = static_cast<int>(std::min(capacity, frames - start));
        std::copy_n(left + start, n, halves[0]);
        std::copy_n(right + start, n, halves[1]);
        state->core.process_block_stereo(halves, n);
        std::copy_n(halves[0], n, left + start);
        std::copy_n(halves[1], n, right + start);
    }
    const int latency = state->core.latency_frames();
    // Negative for mono, so the loop is skipped; channels without a prepared line pass undelayed.
    const int further = std::min(ctx.channels - 2, static_cast<int>(state->further.size()));
    for (int c = 0; c < further; ++c) {
        auto& line = state->further[static_cast<std::size_t>(c)];
        line.set_delay(latency);
        float* samples = ctx.outputs[c + 2];
        for (std::int64_t i = 0; i < frames; ++i) {
            line.write(samples[i]);
            samples[i] = static_cast<float>(line.read());
        }
    }
    return true;
}

} // namespace zan::dsp::limiter
