#pragma once

#include <bit>
#include <cstdint>

// An exponential for the per-frame output gains of the master chain, inline
// so that a frame makes no library call. It agrees with the library's to
// about 1e-13 relative, far below what a block's level shows.
namespace zan::dsp {

// e^x. Below -708 the result is 0; above 709 it is capped at e^709.
inline double fast_exp(double x)
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2_hi = 0.6931471805599453;
    if (!(x > -708.0))
        return 0.0;
    if (x > 709.0)
        x = 709.0;
    const double y = x * log2e;
    const auto n = static_cast<std::int64_t>(y < 0.0 ? y - 0.5 : y + 0.5);
    const double f = x - static_cast<double>(n) * ln2_hi; // |f| <= ln(2)/2
    // Taylor series of e^f to the 13th power: its remainder is below 1e-17.
    double p = 1.0 / 6227020800.0;
    p = p * f + 1.0 / 479001600.0;
    p = p * f + 1.0 / 39916800.0;
    p = p * f + 1.0 / 3628800.0;
    p = p * f + 1.0 / 362880.0;
    p = p * f + 1.0 / 40320.0;
    p = p * f + 1.0 / 5040.0;
    p = p * f + 1.0 / 720.0;
    p = p * f + 1.0 / 120.0;
    p = p * f + 1.0 / 24.0;
    p = p * f + 1.0 / 6.0;
    p = p * f + 0.5;
    p = p * f + 1.0;
    p = p * f + 1.0;
    // 2^n, n within the normal exponents.
    const auto scale = std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52);
    return p * scale;
}

} // namespace zan::dsp
