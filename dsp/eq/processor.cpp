/*
 * Connects the document's equaliser parameters to the processor's state through feed_parameters
 * and keeps the readers it returns.
 */
#include "dsp/eq/processor.hpp"

#include "dsp/parameter_feed.hpp"

namespace zan::dsp::eq {

processor::processor(audio::engine& engine, flux::reader<model::device::equaliser> params)
  : audio::processor<processor_state, audio::effect>(engine)
  , readers_(feed_parameters<model::device::eq_params>(params, user(), state()))
{
}

} // namespace zan::dsp::eq
