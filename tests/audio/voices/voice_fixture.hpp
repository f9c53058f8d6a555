/*
 * Gives the voice tests an output to play into, engine settings and simple mono buffers. A test
 * keeps a block_output alive, takes a context from it for work, and reads the samples back from
 * channels.
 */
#pragma once

#include "audio/buffer.hpp"
#include "audio/context.hpp"
#include "audio/settings.hpp"

#include <vector>

namespace zan::test {

// Planar output channels and the block context pointing at them.
struct block_output
{
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;

    block_output(int count, std::int64_t frames)
      : channels(static_cast<std::size_t>(count),
                 std::vector<float>(static_cast<std::size_t>(frames)))
    {
        // The pointers aim at each vector's storage, so the channels must not be resized after
        // this.
        for (auto& c : channels)
            pointers.push_back(c.data());
    }

    // The context borrows the pointers, so it must not outlive this object, and frames may not
    // exceed the constructed length.
    audio::context context(int rate, std::int64_t frames)
    {
        audio::context ctx;
        ctx.sample_rate = rate;
        ctx.channels = static_cast<int>(channels.size());
        ctx.frames = frames;
        ctx.step_frames = frames;
        ctx.outputs = pointers.data();
        return ctx;
    }

    void clear()
    {
        for (auto& c : channels)
            std::fill(c.begin(), c.end(), 0.f);
    }
};

inline audio::settings engine_settings(int rate, std::int64_t block, int channels = 2)
{
    auto s = audio::settings{};
    s.sample_rate = rate;
    s.buffer_size = block;
    s.channels = channels;
    return s;
}

inline audio::buffer constant(float value, std::int64_t frames, int rate)
{
    return { persist::array<float>{ std::vector<float>(static_cast<std::size_t>(frames), value) },
             rate };
}

inline audio::buffer counting(std::int64_t frames, int rate)
{
    auto samples = std::vector<float>(static_cast<std::size_t>(frames));
    // Rises from 0.001 to 1 and repeats every 1000 frames; no sample is zero, so silence stands
    // out.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 1000) / 1000.f + 0.001f;
    return { persist::array<float>{ std::move(samples) }, rate };
}

} // namespace zan::test
