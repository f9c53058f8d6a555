#pragma once

#include "audio/communicator.hpp"
#include "audio/frames.hpp"

namespace zan::audio {

// What every processor and effect is given for one block (real-time thread).
struct context
{
    // For queueing closures from process.
    communicator::rt_context rt;
    int sample_rate = 0;
    int channels = 0;
    // Frames in this block, never more than the settings' buffer_size.
    frames_t frames = 0;
    // channels pointers: the zeroed scratch for a processor, the mixed device
    // output for an effect.
    float** outputs = nullptr;
    // Frames the backend's current call asks for in all, this block included.
    frames_t step_frames = 0;
    int in_channels = 0;
    // in_channels pointers, or null without input.
    float** inputs = nullptr;
    // Engine time in seconds at the start of the block.
    double time = 0;
};

} // namespace zan::audio
