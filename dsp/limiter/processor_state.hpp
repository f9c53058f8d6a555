#pragma once

#include "dsp/limiter/limiter.hpp"

#include <cstdint>
#include <vector>

namespace zan::dsp::limiter {

// The limiter as the engine runs it: the double-precision core and the scratch
// that carries one block of the left channel, then the right one.
struct processor_state
{
    limiter core;
    std::vector<double> scratch;
};

// User thread (prepare): sizes the scratch for blocks of up to `buffer_size` frames.
void prepare_for(processor_state& state, double sample_rate, std::int64_t buffer_size);

// Audio thread only: limits output channels 0 and 1 in place (channel 0 as both sides
// when it is the only one); false, with nothing done, when there is no channel.
bool process_channels(processor_state& state, float** outputs, int channels, std::int64_t frames);

} // namespace zan::dsp::limiter
