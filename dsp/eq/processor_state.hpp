#pragma once

#include "dsp/eq/equaliser.hpp"

#include <cstdint>

namespace zan::dsp::eq {

// The equaliser as the engine runs it.
struct processor_state
{
    equaliser<float> core;
};

// User thread (prepare): allocates filter state for `channels` and clears it for the rate.
void prepare_for(processor_state& state, double sample_rate, int channels);

// Audio thread only: filters the output channels in place.
bool process_channels(processor_state& state, float** outputs, int channels, std::int64_t frames);

} // namespace zan::dsp::eq
