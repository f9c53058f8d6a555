#pragma once

#include "audio/context.hpp"
#include "audio/settings.hpp"
#include "dsp/eq/equaliser.hpp"

#include <memory>

namespace zan::dsp::eq {

// The equaliser as the engine runs it.
struct processor_state
{
    equaliser<float> core;
};

// User thread: allocates filter state for every output channel and clears it for the rate.
void prepare(std::shared_ptr<processor_state> const& state, audio::settings const& settings);

// Audio thread only: filters the output channels in place.
bool process(std::shared_ptr<processor_state> const& state, audio::context const& ctx);

} // namespace zan::dsp::eq
