/*
 * Wires the limiter parameters to the running state; the base is built first, since feeding
 * already uses its user() and state().
 */
#include "dsp/limiter/processor.hpp"

#include "dsp/parameter_feed.hpp"

namespace zan::dsp::limiter {

processor::processor(audio::engine& engine, flux::reader<model::device::limiter> params)
  : audio::processor<processor_state, audio::effect>(engine)
  , readers_(feed_parameters<model::device::limiter_params>(params, user(), state()))
{
}

} // namespace zan::dsp::limiter
