#pragma once

#include "audio/context.hpp"
#include "audio/settings.hpp"
#include "dsp/limiter/limiter.hpp"

#include <memory>
#include <vector>

namespace zan::dsp::limiter {

// The limiter as the engine runs it: the double-precision core, the scratch
// that carries one block of the left channel, then the right one, and a delay
// per further output channel. The limiter is stereo; channels beyond the
// first two are not limited but delayed by its latency, so that every output
// stays aligned.
struct processor_state
{
    limiter core;
    std::vector<double> scratch;
    std::vector<delay_line> further;
};

// User thread: recomputes the limiter for the rate and sizes the scratch for the block size.
void prepare(std::shared_ptr<processor_state> const& state, audio::settings const& settings);

// Audio thread only: limits output channels 0 and 1 in place (channel 0 as both sides
// when it is the only one) and delays the others by the latency; false, with nothing
// done, when there is no channel.
bool process(std::shared_ptr<processor_state> const& state, audio::context const& ctx);

} // namespace zan::dsp::limiter
