#include "dsp/eq/processor.hpp"

#include "dsp/parameter_feed.hpp"

namespace zan::dsp::eq {

processor::processor(audio::engine& engine, flux::reader<eq_params_map> params)
    : audio::processor<processor_state, audio::effect>(engine)
    , readers_(feed_parameters(params, parameter_defaults(), user(), state()))
{
}

} // namespace zan::dsp::eq
