#include "dsp/eq/processor_state.hpp"

namespace zan::dsp::eq {

void prepare_for(processor_state& state, double sample_rate, int channels)
{
    if (channels != state.core.channel_count())
        state.core.set_channel_count(channels);
    state.core.update_samplerate(sample_rate);
}

bool process_channels(processor_state& state, float** outputs, int channels, std::int64_t frames)
{
    state.core.process_block(outputs, channels, static_cast<int>(frames));
    return true;
}

} // namespace zan::dsp::eq
