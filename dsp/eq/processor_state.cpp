/*
 * Passes the engine's prepare and process calls on to the shared equaliser core.
 */
#include "dsp/eq/processor_state.hpp"

namespace zan::dsp::eq {

void prepare(std::shared_ptr<processor_state> const& state, audio::settings const& settings)
{
    // Channel state is reallocated only when the count differs; the rate update below runs every
    // time.
    if (settings.channels != state->core.channel_count())
        state->core.set_channel_count(settings.channels);
    state->core.update_samplerate(settings.sample_rate);
}

bool process(std::shared_ptr<processor_state> const& state, audio::context const& ctx)
{
    state->core.process_block(ctx.outputs, ctx.channels, static_cast<int>(ctx.frames));
    return true;
}

} // namespace zan::dsp::eq
