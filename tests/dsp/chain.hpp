#pragma once

#include "dsp/eq/equaliser.hpp"
#include "dsp/limiter/limiter.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace zan::test {

// The master chain's two effects over one block of two channels, as the
// engine runs them: the equaliser in place, then the limiter on a double
// precision copy (`scratch`, two halves of at least `frames` each).
inline void master_chain_block(dsp::eq::equaliser<float>& e,
                               dsp::limiter::limiter& l,
                               float** channels,
                               int frames,
                               std::array<std::vector<double>, 2>& scratch)
{
    e.process_block(channels, 2, frames);
    double* halves[] = { scratch[0].data(), scratch[1].data() };
    for (int c = 0; c < 2; ++c)
        std::copy_n(channels[c], frames, halves[c]);
    l.process_block_stereo(halves, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            channels[c][i] = static_cast<float>(halves[c][i]);
}

} // namespace zan::test
