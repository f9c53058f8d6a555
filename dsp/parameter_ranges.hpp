#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace zan::dsp {

// The declared [min, max] of every parameter, by id, for clamping on the real-time
// thread without touching the table there.
template<class Params, std::size_t N>
std::array<std::pair<double, double>, N> parameter_ranges()
{
    std::array<std::pair<double, double>, N> out{};
    for (auto const& [id, properties] : Params::parameters)
        if (static_cast<std::size_t>(id) < N)
            out[static_cast<std::size_t>(id)] = { properties.min, properties.max };
    return out;
}

} // namespace zan::dsp
