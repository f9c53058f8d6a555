#pragma once

#include "audio/processor.hpp"
#include "dsp/eq/processor_state.hpp"
#include "lib/flux/reader.hpp"
#include "model/arrangement/device_chain.hpp"

#include <vector>

namespace zan::dsp::eq {

// The tone stage of the master chain, fed from the document's equaliser parameters.
class processor : public audio::processor<processor_state, audio::effect>
{
  public:
    // User thread.
    processor(audio::engine& engine, flux::reader<model::device::equaliser> params);

  private:
    std::vector<flux::reader<double>> readers_;
};

} // namespace zan::dsp::eq
