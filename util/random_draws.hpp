#pragma once

#include "util/random_engine.hpp"

#include <bit>
#include <cstdint>

// Draws over the engine written out by hand, so that a seeded timeline comes
// out the same whatever standard library the program is built with. How many
// outputs each draw takes is part of what makes a draw repeatable.
namespace zan::util {

// Uniform in [0, 1] from one output: the output rounded to the nearest float,
// then scaled by 2^-32. Outputs within 128 of 2^32 round up to exactly 1.
inline float canonical_float(random_engine& engine)
{
    float const x = static_cast<float>(engine());
    return x * 0x1p-32f;
}

// Uniform in [0, 1] from two outputs, the first being the low part. May be
// exactly 1 when the sum rounds up.
inline double canonical_double(random_engine& engine)
{
    double const low = static_cast<double>(engine());
    double const high = static_cast<double>(engine());
    return (high * 0x1p32 + low) * 0x1p-64;
}

// Uniform over the whole numbers 0 to max: the low bits of one output,
// drawn again while they exceed max.
inline std::uint32_t uniform_index(random_engine& engine, std::uint32_t max)
{
    if (max == 0)
        return 0;
    auto const bits = std::bit_width(max);
    auto const mask = bits >= 32 ? 0xffffffffu : (std::uint32_t{ 1 } << bits) - 1u;
    for (;;) {
        auto const value = engine() & mask;
        if (value <= max)
            return value;
    }
}

} // namespace zan::util
