#pragma once

#include "audio/processor.hpp"
#include "dsp/limiter/processor_state.hpp"
#include "lib/flux/reader.hpp"
#include "model/arrangement/device_chain.hpp"

#include <vector>

namespace zan::dsp::limiter {

// The last effect of the master chain, fed from the document's limiter parameters.
class processor : public audio::processor<processor_state, audio::effect>
{
  public:
    // User thread.
    processor(audio::engine& engine, flux::reader<model::device::limiter> params);

  private:
    std::vector<flux::reader<double>> readers_;
};

} // namespace zan::dsp::limiter
