#include "dsp/limiter/processor.hpp"

#include "dsp/parameter_feed.hpp"

namespace zan::dsp::limiter {

processor::processor(audio::engine& engine, flux::reader<limiter_params_map> params)
    : audio::processor<processor_state, audio::effect>(engine)
    , readers_(feed_parameters(params, parameter_defaults(), user(), state()))
{
}

} // namespace zan::dsp::limiter
